// The brace-style formatter that writes the engine's PostScript, font files
// and generated content streams:
//
//   "{0:d} {1:.4g} {2:s}"   numbered, typed placeholders
//   "{0:-8s}" "{0:04x}"     "-" flips the alignment; a leading 0 zero-fills
//   "{{" "}}"               literal braces
//
// Each placeholder's index is either the next argument (which is then taken
// from the argument list with the placeholder's type) or one taken before,
// so an argument can be written several times.  A malformed placeholder
// ends the formatting: what was written stays, the rest is dropped.
#include <cmath>
#include <cstring>
#include <memory>

#include "util/GMem.h"
#include "util/GString.h"

namespace {

enum class ArgClass : unsigned char { Integer, Double, CString, GStr };

// Type names in match order: the first one the text starts with wins.
const char *const FormatArgTypeNames[22] = {"d",  "x",  "o",  "b",  "ud",  "ux",  "uo",  "ub",
                                            "ld", "lx", "lo", "lb", "uld", "ulx", "ulo", "ulb",
                                            "f",  "g",  "c",  "s",  "t",   "w"};

enum FormatArgType {
  fmtIntDecimal,
  fmtIntHex,
  fmtIntOctal,
  fmtIntBinary,
  fmtUIntDecimal,
  fmtUIntHex,
  fmtUIntOctal,
  fmtUIntBinary,
  fmtLongDecimal,
  fmtLongHex,
  fmtLongOctal,
  fmtLongBinary,
  fmtULongDecimal,
  fmtULongHex,
  fmtULongOctal,
  fmtULongBinary,
  fmtDouble,
  fmtDoubleTrim,
  fmtChar,
  fmtString,
  fmtGString,
  fmtSpace
};

// One argument taken from the list.  Integers of every width are kept as
// 64 bits, so a later placeholder may write the same argument as another
// integer type; a pointer is never reread as a number or the other way round.
struct FormatArg {
  union {
    long l;
    unsigned long ul;
    double f;
    const char *s;
    GString *gs;
  };
  ArgClass cls;
};

ArgClass argClass(int type) {
  if (type == fmtDouble || type == fmtDoubleTrim) return ArgClass::Double;
  if (type == fmtString) return ArgClass::CString;
  if (type == fmtGString) return ArgClass::GStr;
  return ArgClass::Integer;
}

FormatArg takeArg(int type, va_list *ap) {
  FormatArg a;
  a.cls = argClass(type);
  switch (type) {
    case fmtIntDecimal:
    case fmtIntHex:
    case fmtIntOctal:
    case fmtIntBinary:
    case fmtChar:
      a.l = va_arg(*ap, int);
      break;
    case fmtUIntDecimal:
    case fmtUIntHex:
    case fmtUIntOctal:
    case fmtUIntBinary:
      a.ul = va_arg(*ap, unsigned int);
      break;
    case fmtLongDecimal:
    case fmtLongHex:
    case fmtLongOctal:
    case fmtLongBinary:
      a.l = va_arg(*ap, long);
      break;
    case fmtULongDecimal:
    case fmtULongHex:
    case fmtULongOctal:
    case fmtULongBinary:
      a.ul = va_arg(*ap, unsigned long);
      break;
    case fmtDouble:
    case fmtDoubleTrim:
      a.f = va_arg(*ap, double);
      break;
    case fmtString:
      a.s = va_arg(*ap, const char *);
      break;
    case fmtGString:
      a.gs = va_arg(*ap, GString *);
      break;
    case fmtSpace:
      a.l = va_arg(*ap, int);
      break;
  }
  return a;
}

// Results are built from the right end of a 65-byte scratch buffer; the
// leftmost byte is kept for a minus sign, so a result is at most 64 bytes.
constexpr int kBufSize = 65;
constexpr int kEnd = kBufSize - 1;

const char kDigits[] = "0123456789abcdef";

// Returns the start of the digits in buf; they end at kEnd.  reserve keeps
// room on the left for a sign.
int formatUInt(unsigned long x, char *buf, bool zeroFill, int width, int base, int reserve) {
  int i = kEnd;
  do {
    buf[--i] = kDigits[x % base];
    x /= base;
  } while (x && i > reserve);
  if (zeroFill) {
    while (kEnd - i < width - reserve && i > reserve) buf[--i] = '0';
  }
  return i;
}

int formatInt(long x, char *buf, bool zeroFill, int width, int base) {
  bool neg = x < 0;
  unsigned long mag = neg ? 0UL - static_cast<unsigned long>(x) : static_cast<unsigned long>(x);
  // The minus sign counts as one position of a zero-filled width.
  int i = formatUInt(mag, buf, zeroFill, width, base, neg ? 1 : 0);
  if (neg) buf[--i] = '-';
  return i;
}

// 10^e in single precision by repeated squaring.
float powInt(float x, int e) {
  float y = 1;
  while (e > 0) {
    if (e & 1) y *= x;
    x *= x;
    e >>= 1;
  }
  return y;
}

// One decimal digit of x: the quotient goes back into x.  The clamp keeps
// values out of double's exact range (or not numbers) to a digit.
int nextDigit(double &x) {
  double q = floor((x + 0.5) * 0.1);
  double d = floor(x - 10 * q + 0.5);
  x = q;
  return d >= 0 && d <= 9 ? static_cast<int>(d) : 0;
}

// Fixed point with prec fraction digits; with trim, trailing zeros of the
// fraction and a bare point are dropped ("{0:.4g}" of 2.0 gives "2").
int formatDouble(double x, char *buf, int prec, bool trim) {
  bool neg = x < 0;
  x = floor(fabs(x) * powInt(10, prec) + 0.5);
  int i = kEnd;
  bool started = !trim;
  // Room is kept for one integer digit and a sign.
  for (int j = 0; j < prec && i > 2; ++j) {
    int d = nextDigit(x);
    if (d != 0) started = true;
    if (started) buf[--i] = static_cast<char>('0' + d);
  }
  if (started && i > 2) buf[--i] = '.';
  do {
    buf[--i] = static_cast<char>('0' + nextDigit(x));
  } while (x > 0 && i > 1);
  if (neg) buf[--i] = '-';
  return i;
}

// Decimal digits; stops growing well before an int would overflow.
int parseNumber(const char *&p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    if (n < 100000000) n = 10 * n + (*p - '0');
    ++p;
  }
  return n;
}

}  // namespace

GString *GString::appendfv(const char *fmt, va_list args) {
  FormatArg fixedArgs[8];
  FormatArg *argList = fixedArgs;
  int argListSize = 8;
  int numArgs = 0;
  char buf[kBufSize];
  // A copy that can be passed on by pointer whatever va_list is on the ABI.
  va_list ap;
  va_copy(ap, args);

  const char *p0 = fmt;
  while (*p0) {
    if (*p0 == '{') {
      ++p0;
      if (*p0 == '{') {
        ++p0;
        appendChar('{');
        continue;
      }
      if (*p0 < '0' || *p0 > '9') break;
      int idx = parseNumber(p0);
      if (*p0 != ':') break;
      ++p0;
      bool reverseAlign = false;
      if (*p0 == '-') {
        reverseAlign = true;
        ++p0;
      }
      bool zeroFill = *p0 == '0';
      int width = parseNumber(p0);
      int prec = 0;
      if (*p0 == '.') {
        ++p0;
        prec = parseNumber(p0);
      }
      int type = 0;
      for (; type < 22; ++type) {
        const char *name = FormatArgTypeNames[type];
        int n = 0;
        while (name[n] && p0[n] == name[n]) ++n;
        if (!name[n]) {
          p0 += n;
          break;
        }
      }
      if (type == 22 || *p0 != '}') break;
      ++p0;

      if (idx > numArgs) break;
      if (idx == numArgs) {
        if (numArgs == argListSize) {
          int newSize = 2 * argListSize;
          FormatArg *grown = static_cast<FormatArg *>(gAllocArray(newSize, sizeof(FormatArg)));
          memcpy(grown, argList, sizeof(FormatArg) * argListSize);
          if (argList != fixedArgs) gFree(argList);
          argList = grown;
          argListSize = newSize;
        }
        argList[numArgs++] = takeArg(type, &ap);
      } else if (argList[idx].cls != argClass(type)) {
        break;
      }
      const FormatArg &arg = argList[idx];

      const char *str = buf;
      int len = 0;
      int start = -1;  // where a number starts in buf
      static const int bases[] = {10, 16, 8, 2};
      switch (type) {
        case fmtIntDecimal:
        case fmtIntHex:
        case fmtIntOctal:
        case fmtIntBinary:
          start = formatInt(static_cast<int>(arg.l), buf, zeroFill, width, bases[type]);
          break;
        case fmtLongDecimal:
        case fmtLongHex:
        case fmtLongOctal:
        case fmtLongBinary:
          start = formatInt(arg.l, buf, zeroFill, width, bases[type - fmtLongDecimal]);
          break;
        case fmtUIntDecimal:
        case fmtUIntHex:
        case fmtUIntOctal:
        case fmtUIntBinary:
          start = formatUInt(static_cast<unsigned int>(arg.ul), buf, zeroFill, width,
                             bases[type - fmtUIntDecimal], 0);
          break;
        case fmtULongDecimal:
        case fmtULongHex:
        case fmtULongOctal:
        case fmtULongBinary:
          start = formatUInt(arg.ul, buf, zeroFill, width, bases[type - fmtULongDecimal], 0);
          break;
        case fmtDouble:
        case fmtDoubleTrim:
          start = formatDouble(arg.f, buf, prec, type == fmtDoubleTrim);
          break;
        case fmtChar:
          buf[0] = static_cast<char>(arg.l);
          len = 1;
          break;
        case fmtString:
          str = arg.s ? arg.s : "";
          len = static_cast<int>(strnlen(str, 0x7fffffff));
          break;
        case fmtGString:
          if (arg.gs) {
            str = arg.gs->getCString();
            len = arg.gs->getLength();
          }
          break;
        case fmtSpace:
          // The argument is the count; the placeholder's width does not apply.
          width = static_cast<int>(arg.l);
          break;
      }
      if (start >= 0) {
        str = buf + start;
        len = kEnd - start;
      }

      // Numbers are right-aligned and text left-aligned; "-" flips both.
      bool leftAlign = (type == fmtChar || type == fmtString || type == fmtGString) != reverseAlign;
      int pad = width > len ? width - len : 0;
      if (!leftAlign) appendRepeated(' ', pad);
      appendBytes(str, len);
      if (leftAlign) appendRepeated(' ', pad);
    } else if (*p0 == '}') {
      // "}}" and a lone "}" both write one "}".
      ++p0;
      if (*p0 == '}') ++p0;
      appendChar('}');
    } else {
      const char *p1 = p0 + 1;
      while (*p1 && *p1 != '{' && *p1 != '}') ++p1;
      appendBytes(p0, static_cast<int>(p1 - p0));
      p0 = p1;
    }
  }

  va_end(ap);
  if (argList != fixedArgs) gFree(argList);
  return this;
}

GString *GString::appendf(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  appendfv(fmt, args);
  va_end(args);
  return this;
}

GString *GString::formatv(const char *fmt, va_list args) {
  auto s = std::make_unique<GString>();
  s->appendfv(fmt, args);
  return s.release();
}

GString *GString::format(const char *fmt, ...) {
  auto s = std::make_unique<GString>();
  va_list args;
  va_start(args, fmt);
  struct EndArgs {
    va_list *args;
    ~EndArgs() { va_end(*args); }
  } endArgs{&args};
  s->appendfv(fmt, args);
  return s.release();
}

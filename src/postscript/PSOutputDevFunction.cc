// PDF functions as PostScript procedures.  A procedure takes the function's
// inputs from the operand stack and leaves its outputs there, so tint
// transforms, transfer functions and shading colours run in the printer:
//
//   sampled      the samples become an array "PDFSamples<n>"; the procedure
//                finds the two neighbouring grid points of each input and
//                interpolates between the 2^m corners, one input at a time
//   exponential  C0 + x^N (C1 - C0) per output
//   stitching    each piece is a procedure "PDFFunc<n>_<i>"; nested ifelse
//                tests pick the piece by the bounds
//   calculator   the compiled program written back token by token
//
// Only numbers and operator names the engine itself chose reach the output:
// the calculator's document text (whose comments a PostScript interpreter
// ends at other bytes than PDF does) is never copied.
#include <cmath>
#include <cstdio>
#include <string>

#include "content/Function.h"
#include "content/PostScriptFunction.h"
#include "postscript/PSOutputDev.h"

namespace {

// A PostScript array holds at most 65535 entries, a procedure as many.
constexpr long long kMaxArrayEntries = 65535;
// Inputs of a sampled function written: its procedure grows with 2^m.
constexpr int kMaxSampledInputs = 8;
// Stitching functions nest no deeper than the engine reads them.
constexpr int kMaxFunctionDepth = 16;

std::string intText(long long v) {
  return std::to_string(v);
}

// A real of calculator code: written with a decimal point so that the
// printer keeps it a real (3.0 idiv is an error where 3 idiv is not).
std::string realText(double v) {
  std::string s = PSOutputDev::num(v);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// "dup lo lt { pop lo } { dup hi gt { pop hi } if } ifelse": holds the top
// of the stack to [lo, hi].
std::string clampLine(double lo, double hi) {
  std::string l = PSOutputDev::num(lo), h = PSOutputDev::num(hi);
  return "dup " + l + " lt { pop " + l + " } { dup " + h + " gt { pop " + h + " } if } ifelse\n";
}

bool sampledWritable(SampledFunction *f) {
  int m = f->getInputSize(), n = f->getOutputSize();
  if (m < 1 || m > kMaxSampledInputs || n < 1 || !f->getSamples()) return false;
  long long count = n;
  for (int i = 0; i < m; ++i) {
    if (f->getDomainMax(i) - f->getDomainMin(i) == 0 || f->getSampleSize(i) < 1) return false;
    count *= f->getSampleSize(i);
    if (count > kMaxArrayEntries) return false;
  }
  return count <= f->getSampleCount();
}

// Checks the compiled calculator program: entries in bounds, each
// procedure ended, addresses forward, at most a procedure's worth of
// entries.
bool codeWritable(const PostScriptCodeEntry *code, int size, int start, int depth) {
  if (depth > 64) return false;
  int p = start;
  while (p < size) {
    const PostScriptCodeEntry &e = code[p];
    if (e.kind == psCodeInt || e.kind == psCodeReal) {
      ++p;
      continue;
    }
    if (e.kind != psCodeOperator) return false;
    if (e.intValue == psOpReturn) return p - start < kMaxArrayEntries;
    if (e.intValue == psOpIf || e.intValue == psOpIfelse) {
      if (p + 2 >= size) return false;
      int elseAt = code[p + 1].intValue, end = code[p + 2].intValue;
      if (end <= p + 3 || end > size) return false;
      if (!codeWritable(code, size, p + 3, depth + 1)) return false;
      if (e.intValue == psOpIfelse) {
        if (elseAt <= p + 3 || elseAt >= end || !codeWritable(code, size, elseAt, depth + 1))
          return false;
      }
      p = end;
      continue;
    }
    if (e.intValue < 0 || e.intValue >= psOperatorCount) return false;
    ++p;
  }
  return false;
}

// The procedure at start as text, "{" to "}".  The program was checked by
// codeWritable.
void writeCode(const PostScriptCodeEntry *code, int start, std::string *out) {
  *out += "{";
  int p = start;
  while (true) {
    const PostScriptCodeEntry &e = code[p];
    if (e.kind == psCodeInt) {
      *out += ' ';
      *out += intText(e.intValue);
      ++p;
    } else if (e.kind == psCodeReal) {
      *out += ' ';
      *out += realText(e.realValue);
      ++p;
    } else if (e.intValue == psOpReturn) {
      break;
    } else if (e.intValue == psOpIf || e.intValue == psOpIfelse) {
      *out += " ";
      writeCode(code, p + 3, out);
      if (e.intValue == psOpIfelse) {
        *out += " ";
        writeCode(code, code[p + 1].intValue, out);
        *out += " ifelse";
      } else {
        *out += " if";
      }
      p = code[p + 2].intValue;
    } else {
      *out += " ";
      *out += PostScriptOperatorNames[e.intValue];
      ++p;
    }
  }
  *out += " }";
}

}  // namespace

bool PSOutputDev::functionWritable(Function *func) {
  if (!func) return false;
  switch (func->getType()) {
    case -1:
    case 2:
      return true;
    case 0:
      return sampledWritable(static_cast<SampledFunction *>(func));
    case 3: {
      auto *f = static_cast<StitchingFunction *>(func);
      if (f->getNumFuncs() < 1) return false;
      for (int i = 0; i < f->getNumFuncs(); ++i) {
        if (!functionWritable(f->getFunc(i))) return false;
      }
      return true;
    }
    case 4: {
      auto *f = static_cast<PostScriptFunction *>(func);
      return f->getCode() && codeWritable(f->getCode(), f->getCodeSize(), 0, 0);
    }
    default:
      return false;
  }
}

bool PSOutputDev::writeFunction(Function *func) {
  std::string text;
  if (!functionText(func, &text)) return false;
  write(text);
  return true;
}

bool PSOutputDev::functionText(Function *func, std::string *out, int depth) {
  if (depth > kMaxFunctionDepth || !functionWritable(func)) return false;
  switch (func->getType()) {
    case -1:
      *out += "{}\n";
      return true;

    case 0: {
      auto *f = static_cast<SampledFunction *>(func);
      int m = f->getInputSize(), n = f->getOutputSize();
      int t = functionCounter_++;
      std::string samples = "PDFSamples" + intText(t);
      long long count = n;
      for (int i = 0; i < m; ++i) count *= f->getSampleSize(i);
      *out += "/" + samples + " [\n";
      const double *s = f->getSamples();
      for (long long i = 0; i < count; ++i) *out += num(s[i]) + "\n";
      *out += "] def\n";
      // An array of the 2m neighbour indices and one of the m fractions go
      // under the inputs.
      *out +=
          "{ " + intText(2 * m) + " array " + intText(m) + " array " + intText(m + 2) + " 2 roll\n";
      for (int i = m - 1; i >= 0; --i) {
        double width = f->getDomainMax(i) - f->getDomainMin(i);
        int last = f->getSampleSize(i) - 1;
        *out += num(f->getDomainMin(i)) + " sub " +
                num((f->getEncodeMax(i) - f->getEncodeMin(i)) / width) + " mul " +
                num(f->getEncodeMin(i)) + " add\n";
        *out += "dup 0 lt { pop 0 } { dup " + intText(last) + " gt { pop " + intText(last) +
                " } if } ifelse\n";
        *out += "dup floor cvi exch dup ceiling cvi exch 2 index sub\n";
        *out += intText(i + 3) + " index " + intText(i) + " 3 2 roll put\n";
        *out += intText(i + 3) + " index " + intText(2 * i + 1) + " 3 2 roll put\n";
        *out += intText(i + 2) + " index " + intText(2 * i) + " 3 2 roll put\n";
      }
      for (int i = 0; i < n; ++i) {
        // The samples at the 2^m corners around the point, first input
        // varying fastest in the array.
        for (int j = 0; j < (1 << m); ++j) {
          *out += samples + "\n";
          *out += intText(i + j + 2) + " index " + intText(2 * (m - 1) + ((j >> (m - 1)) & 1)) +
                  " get\n";
          for (int k = m - 2; k >= 0; --k) {
            *out += intText(f->getSampleSize(k)) + " mul " + intText(i + j + 3) + " index " +
                    intText(2 * k + ((j >> k) & 1)) + " get add\n";
          }
          if (n > 1) *out += intText(n) + " mul " + intText(i) + " add ";
          *out += "get\n";
        }
        // Interpolation, one input at a time, halving the corners.
        for (int j = 0; j < m; ++j) {
          int corners = 1 << (m - j);
          for (int k = 0; k < corners; k += 2) {
            *out += intText(i + k / 2 + corners - k) + " index " + intText(j) + " get dup\n";
            *out += "3 2 roll mul exch 1 exch sub 3 2 roll mul add\n";
            *out += intText(k / 2 + corners - k - 1) + " 1 roll\n";
          }
        }
        *out += num(f->getDecodeMax(i) - f->getDecodeMin(i)) + " mul " + num(f->getDecodeMin(i)) +
                " add\n";
        *out += clampLine(f->getRangeMin(i), f->getRangeMax(i));
      }
      *out += intText(n + 2) + " " + intText(n) + " roll pop pop }\n";
      return true;
    }

    case 2: {
      auto *f = static_cast<ExponentialFunction *>(func);
      int n = f->getOutputSize();
      *out += "{ " + clampLine(f->getDomainMin(0), f->getDomainMax(0));
      for (int i = 0; i < n; ++i) {
        *out += intText(i) + " index " + num(f->getE()) + " exp " +
                num(f->getC1()[i] - f->getC0()[i]) + " mul " + num(f->getC0()[i]) + " add\n";
        if (f->hasRange()) *out += clampLine(f->getRangeMin(i), f->getRangeMax(i));
      }
      *out += intText(n + 1) + " " + intText(n) + " roll pop }\n";
      return true;
    }

    case 3: {
      auto *f = static_cast<StitchingFunction *>(func);
      int k = f->getNumFuncs();
      int t = functionCounter_++;
      for (int i = 0; i < k; ++i) {
        if (!functionText(f->getFunc(i), out, depth + 1)) return false;
        *out += "/PDFFunc" + intText(t) + "_" + intText(i) + " exch def\n";
      }
      const double *bounds = f->getBounds(), *encode = f->getEncode(), *scale = f->getScale();
      *out += "{ " + clampLine(f->getDomainMin(0), f->getDomainMax(0));
      for (int i = 0; i < k - 1; ++i) {
        *out += "dup " + num(bounds[i + 1]) + " lt { " + num(bounds[i]) + " sub " + num(scale[i]) +
                " mul " + num(encode[2 * i]) + " add PDFFunc" + intText(t) + "_" + intText(i) +
                " } {\n";
      }
      int i = k - 1;
      *out += num(bounds[i]) + " sub " + num(scale[i]) + " mul " + num(encode[2 * i]) +
              " add PDFFunc" + intText(t) + "_" + intText(i) + "\n";
      for (int j = 0; j < k - 1; ++j) *out += "} ifelse\n";
      *out += "}\n";
      return true;
    }

    case 4: {
      writeCode(static_cast<PostScriptFunction *>(func)->getCode(), 0, out);
      *out += "\n";
      return true;
    }

    default:
      return false;
  }
}

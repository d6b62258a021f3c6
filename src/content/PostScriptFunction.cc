/*
 * Compiles a PostScript calculator program from a stream into a flat array of code entries and
 * evaluates it on a small typed stack. The constructor reads tokens and compileProc turns them
 * into numbers, operators and jump addresses, recursing for nested procedures. transform then
 * clips and pushes the inputs, lets run interpret the array from entry 0, and pops the clipped
 * outputs. Operators never report errors: a push on a full stack is dropped, and a pop that finds
 * nothing or the wrong kind yields false or 0. Evaluation relies on a compilation that succeeded,
 * which ok_ records.
 */
#include "content/PostScriptFunction.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "content/GfxFixedColor.h"
#include "pdf/PdfObject.h"
#include "stream/Stream.h"
#include "util/GMem.h"
#include "util/GString.h"

// Sorted by byte value, for the binary search of the compiler.
const char *const PostScriptOperatorNames[psOperatorCount] = {
    "abs",   "add", "and",  "atan",  "bitshift", "ceiling", "copy",  "cos",  "cvi",      "cvr",
    "div",   "dup", "eq",   "exch",  "exp",      "false",   "floor", "ge",   "gt",       "idiv",
    "index", "le",  "ln",   "log",   "lt",       "mod",     "mul",   "ne",   "neg",      "not",
    "or",    "pop", "roll", "round", "sin",      "sqrt",    "sub",   "true", "truncate", "xor"};

// Multiplying by this turns the degrees of sin and cos into radians; atan divides by it to get
// back to degrees.
static constexpr double degToRad = M_PI / 180.0;

//------------------------------------------------------------------------
// PostScriptStack
//------------------------------------------------------------------------

void PostScriptStack::pushBool(bool b) {
  // The stack grows downwards: sp_ is the index of the top entry, equals size when the stack is
  // empty, and reaches 0 when it is full. A push on a full stack is dropped.
  if (sp_ == 0) return;
  --sp_;
  stack_[sp_].kind = psStackBool;
  stack_[sp_].boolValue = b;
}

void PostScriptStack::pushInt(int i) {
  if (sp_ == 0) return;
  --sp_;
  stack_[sp_].kind = psStackInt;
  stack_[sp_].intValue = i;
}

void PostScriptStack::pushReal(double r) {
  if (sp_ == 0) return;
  --sp_;
  stack_[sp_].kind = psStackReal;
  stack_[sp_].realValue = r;
}

bool PostScriptStack::popBool() {
  // The entry is removed only if it is a boolean; anything else stays on the stack and false is
  // returned.
  if (sp_ < size && stack_[sp_].kind == psStackBool) return stack_[sp_++].boolValue;
  return false;
}

int PostScriptStack::popInt() {
  // No conversion is made from a real: it stays in place and the result is 0. Operators that need
  // integer operands depend on this.
  if (sp_ < size && stack_[sp_].kind == psStackInt) return stack_[sp_++].intValue;
  return 0;
}

// Accepts both numeric kinds and widens an integer to double. A boolean on top is left there and
// counts as 0.
double PostScriptStack::popNum() {
  if (sp_ < size) {
    if (stack_[sp_].kind == psStackInt) return stack_[sp_++].intValue;
    if (stack_[sp_].kind == psStackReal) return stack_[sp_++].realValue;
  }
  return 0;
}

void PostScriptStack::copy(int n) {
  // The copies go into the free slots below sp_, so n may exceed neither the entries present nor
  // the room left. Otherwise nothing changes.
  if (n <= 0 || n > depth() || n > sp_) return;
  // The order is kept: with 1 2 on the stack, 2 on top, a count of 2 gives 1 2 1 2.
  for (int i = 0; i < n; ++i) stack_[sp_ - n + i] = stack_[sp_ + i];
  sp_ -= n;
}

void PostScriptStack::roll(int n, int j) {
  // Rejecting n <= 0 also keeps the modulo below from dividing by zero.
  if (n <= 0 || n > depth()) return;
  // Reduces j to 0..n-1, so that a roll in the other direction becomes an equivalent positive one:
  // for n = 3, j = -1 becomes 2 and j = 4 becomes 1.
  j %= n;
  if (j < 0) j += n;
  if (j == 0) return;
  Entry tmp[size];
  // Offset 0 is the top. For 1 2 3 with 3 on top, n = 3 and j = 1 collect 2, 1, 3 from the top
  // down, which leaves 3 1 2. The temporary array is needed because source and destination
  // overlap.
  for (int k = 0; k < n; ++k) tmp[k] = stack_[sp_ + (k + j) % n];
  for (int k = 0; k < n; ++k) stack_[sp_ + k] = tmp[k];
}

void PostScriptStack::index(int i) {
  // Position 0 is the top entry, so index(0) duplicates it. A position beyond the depth, or a full
  // stack, leaves everything unchanged.
  if (i < 0 || i >= depth() || sp_ == 0) return;
  stack_[sp_ - 1] = stack_[sp_ + i];
  --sp_;
}

void PostScriptStack::pop() {
  if (sp_ < size) ++sp_;
}

//------------------------------------------------------------------------
// PostScriptFunction
//------------------------------------------------------------------------

// Code layout of a conditional at position p: p holds the operator (if or
// ifelse), p + 1 the address of the second procedure, p + 2 the address after
// the construct; the first procedure starts at p + 3.  Every procedure ends
// with a return entry.

PostScriptFunction::PostScriptFunction(PdfObject *funcObj, PdfDictionary *dict)
    : codeString_(new GString()), code_(nullptr), codeSize_(0), ok_(false) {
  // A range is required here: it gives the number of outputs that transform pops. Each early
  // return leaves ok_ false and the code array null.
  if (!readDomainAndRange(dict) || !withRange_) return;
  if (!funcObj->isStream()) return;

  Stream *str = funcObj->getStream();
  str->reset();
  GString *tok = readToken(str);
  // The opening brace is consumed here, because compileProc expects to start just inside a
  // procedure.
  if (tok && !strcmp(tok->getCString(), "{")) {
    int codePtr = 0;
    ok_ = compileProc(str, &codePtr, 1);
  }
  delete tok;
  str->close();
}

PostScriptFunction::PostScriptFunction(const PostScriptFunction &other) : Function(other) {
  codeString_ = other.codeString_->copy();
  codeSize_ = other.codeSize_;
  code_ = nullptr;
  if (codeSize_ > 0) {
    // Each object frees its own array in the destructor, so the entries must be duplicated.
    // codeSize_ is the allocated capacity, which can be larger than the program.
    code_ = static_cast<PostScriptCodeEntry *>(gAllocArray(codeSize_, sizeof(PostScriptCodeEntry)));
    memcpy(code_, other.code_, codeSize_ * sizeof(PostScriptCodeEntry));
  }
  ok_ = other.ok_;
}

PostScriptFunction::~PostScriptFunction() {
  gFree(code_);
  delete codeString_;
}

void PostScriptFunction::transform(const double *in, double *out) {
  PostScriptStack stack;
  // Inputs are pushed in order, which leaves the last one on top.
  for (int i = 0; i < m_; ++i) stack.pushReal(clipToDomain(in[i], i));
  run(&stack, 0);
  // The top of the stack is the last output, so the results are filled in backwards. An output the
  // program did not leave reads as 0 and is then clipped to its range like the others.
  for (int j = n_ - 1; j >= 0; --j) out[j] = clipToRange(stack.popNum(), j);
}

static bool isPSWhiteSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool isNumberChar(int c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

static bool isWordChar(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int PostScriptFunction::nextByte(Stream *str) {
  // Reaching the length limit looks just like the end of the stream to the callers, so an overlong
  // program fails to compile. Every byte consumed is also recorded in codeString_.
  if (codeString_->getLength() >= maxProgramLength) return -1;
  int c = str->getChar();
  if (c >= 0) codeString_->appendChar(static_cast<char>(c));
  return c;
}

// Returns a new string that the caller must delete, or null when the input ends before a token
// starts.
GString *PostScriptFunction::readToken(Stream *str) {
  int c;
  while (true) {
    c = nextByte(str);
    if (c < 0) return nullptr;
    if (c == '%') {
      // A comment runs to the end of its line and separates tokens as white space does.
      do {
        c = nextByte(str);
        if (c < 0) return nullptr;
      } while (c != '\n' && c != '\r');
    } else if (!isPSWhiteSpace(c)) {
      break;
    }
  }

  GString *tok = new GString();
  tok->appendChar(static_cast<char>(c));
  if (c == '{' || c == '}') return tok;
  // The first byte decides which bytes may follow, so "3.5mul" splits into "3.5" and "mul" without
  // a space. A byte of neither class still starts a token, which then fails the operator lookup.
  bool (*more)(int) = isNumberChar(c) ? isNumberChar : isWordChar;
  // lookChar leaves the byte that ends the token in the stream for the next call. The length is
  // tested first, so that nextByte cannot refuse a byte that is about to be appended.
  while (codeString_->getLength() < maxProgramLength && (c = str->lookChar()) >= 0 && more(c)) {
    nextByte(str);
    tok->appendChar(static_cast<char>(c));
  }
  return tok;
}

// A decimal integer with an optional sign, read up to the first other byte;
// values past the int range saturate.
static int parseIntToken(const char *p) {
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (neg) v = -v;
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

static double parseRealToken(const char *p) {
  char *end;
  double v = strtod(p, &end);
  // A token without digits, such as a lone ".", converts to 0.
  return end == p ? 0 : v;
}

void PostScriptFunction::growCode(int pos) {
  // Makes entry pos writable. One step is enough, since callers ask for at most two entries past
  // the next free one and a step adds at least 64. The array may move, so positions in it are kept
  // as indexes, not pointers.
  if (pos >= codeSize_) {
    // 64 entries at a time for the usual short programs, then geometric.
    codeSize_ += codeSize_ < 1024 ? 64 : codeSize_ / 2;
    code_ = static_cast<PostScriptCodeEntry *>(
        gReallocArray(code_, codeSize_, sizeof(PostScriptCodeEntry)));
  }
}

// The index found is used directly as the operator code, so the name table must be both sorted and
// in step with the psOp values. "if" and "ifelse" are not in the table and are recognised only
// after a procedure.
static int findOperator(const char *name) {
  int lo = 0, hi = psOperatorCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int cmp = strcmp(name, PostScriptOperatorNames[mid]);
    if (cmp == 0) return mid;
    if (cmp < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

bool PostScriptFunction::compileProc(Stream *str, int *codePtr, int nesting) {
  // Compiles up to and including the closing brace, with *codePtr as the next free entry on entry
  // and on return. The nesting limit bounds this recursion and, through it, that of run.
  if (nesting > maxNesting) return false;
  while (true) {
    GString *tok = readToken(str);
    if (!tok) return false;
    const char *p = tok->getCString();

    if (isNumberChar(p[0])) {
      growCode(*codePtr);
      // Only a decimal point makes a number real: "2" is stored as an integer and "2.0" as a real,
      // which decides the kind of arithmetic later.
      if (strchr(p, '.')) {
        code_[*codePtr].kind = psCodeReal;
        code_[*codePtr].realValue = parseRealToken(p);
      } else {
        code_[*codePtr].kind = psCodeInt;
        code_[*codePtr].intValue = parseIntToken(p);
      }
      ++*codePtr;
      delete tok;

    } else if (!strcmp(p, "{")) {
      delete tok;
      int opPtr = *codePtr;
      int elsePtr = -1;
      // The operator follows its procedures in the source but precedes them in the code, so three
      // entries are reserved now and filled in once the addresses are known. For "dup 0 lt { neg }
      // if" they are 3, 4 and 5, neg is 6, its return 7, and entry 5 receives 8.
      growCode(opPtr + 2);
      *codePtr += 3;
      if (!compileProc(str, codePtr, nesting + 1)) return false;
      tok = readToken(str);
      if (!tok) return false;
      if (!strcmp(tok->getCString(), "{")) {
        delete tok;
        elsePtr = *codePtr;
        if (!compileProc(str, codePtr, nesting + 1)) return false;
        tok = readToken(str);
        if (!tok) return false;
      }
      int op;
      // The keyword must agree with the number of procedures read: one for if, two for ifelse.
      // Anything else rejects the program.
      if (!strcmp(tok->getCString(), "if") && elsePtr < 0) {
        op = psOpIf;
      } else if (!strcmp(tok->getCString(), "ifelse") && elsePtr >= 0) {
        op = psOpIfelse;
      } else {
        delete tok;
        return false;
      }
      delete tok;
      code_[opPtr].kind = psCodeOperator;
      code_[opPtr].intValue = op;
      code_[opPtr + 1].kind = psCodeAddress;
      // An if has no second procedure; its 0 is a filler that run does not read.
      code_[opPtr + 1].intValue = elsePtr < 0 ? 0 : elsePtr;
      code_[opPtr + 2].kind = psCodeAddress;
      code_[opPtr + 2].intValue = *codePtr;

    } else if (!strcmp(p, "}")) {
      delete tok;
      // The return entry is what stops run at the end of this procedure, before it reaches code
      // that belongs to the enclosing one.
      growCode(*codePtr);
      code_[*codePtr].kind = psCodeOperator;
      code_[*codePtr].intValue = psOpReturn;
      ++*codePtr;
      return true;

    } else {
      int op = findOperator(p);
      delete tok;
      if (op < 0) return false;
      growCode(*codePtr);
      code_[*codePtr].kind = psCodeOperator;
      code_[*codePtr].intValue = op;
      ++*codePtr;
    }
  }
}

// Integer arithmetic is done on unsigned values so that it wraps at 32 bits
// the way PostScript integers do, without undefined behaviour.
static int wrapAdd(int a, int b) {
  // INT_MAX plus 1 becomes INT_MIN.
  return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b));
}
static int wrapSub(int a, int b) {
  return static_cast<int>(static_cast<unsigned int>(a) - static_cast<unsigned int>(b));
}
static int wrapMul(int a, int b) {
  // 65536 times 65536 is 2 to the 32nd, of which the low 32 bits are 0.
  return static_cast<int>(static_cast<unsigned int>(a) * static_cast<unsigned int>(b));
}
static int wrapNeg(int a) {
  // INT_MIN has no positive counterpart and comes back unchanged, so abs and neg leave it
  // negative.
  return static_cast<int>(0u - static_cast<unsigned int>(a));
}

// The operator families of run(), each popping its operands and pushing its
// result.

// Arithmetic on integers and reals: an operation on two integers stays an
// integer (wrapping), one with a real gives a real.
template <int op>
static void runArithmetic(PostScriptStack *stack) {
  int i1, i2;
  double r1, r2;
  switch (op) {
    case psOpAbs:
      if (stack->topIsInt()) {
        i1 = stack->popInt();
        stack->pushInt(i1 < 0 ? wrapNeg(i1) : i1);
      } else {
        stack->pushReal(fabs(stack->popNum()));
      }
      break;
    case psOpAdd:
      if (stack->topTwoAreInts()) {
        // The second operand is on top and is popped first, here and in the other two-operand
        // cases. The order matters for sub, div, idiv and mod: 5 3 sub gives 2.
        i2 = stack->popInt();
        i1 = stack->popInt();
        stack->pushInt(wrapAdd(i1, i2));
      } else {
        r2 = stack->popNum();
        r1 = stack->popNum();
        stack->pushReal(r1 + r2);
      }
      break;
    case psOpCeiling:
      // An integer is already its own ceiling and stays on the stack untouched; floor, round and
      // truncate treat it the same way.
      if (!stack->topIsInt()) stack->pushReal(ceil(stack->popNum()));
      break;
    case psOpCvi:
      if (!stack->topIsInt()) stack->pushInt(gfxSaturateToInt(stack->popNum()));
      break;
    case psOpCvr:
      if (!stack->topIsReal()) stack->pushReal(stack->popNum());
      break;
    case psOpDiv:
      // Division gives a real even for two integers: 7 2 div is 3.5, while 7 2 idiv is 3.
      r2 = stack->popNum();
      r1 = stack->popNum();
      stack->pushReal(r1 / r2);
      break;
    case psOpFloor:
      if (!stack->topIsInt()) stack->pushReal(floor(stack->popNum()));
      break;
    case psOpIdiv:
    case psOpMod:
      i2 = stack->popInt();
      i1 = stack->popInt();
      // A zero divisor, and the one quotient that does not fit, give 0.
      if (i2 == 0 || (i1 == INT_MIN && i2 == -1)) {
        stack->pushInt(0);
      } else {
        // C++ division truncates toward zero and the remainder takes the sign of the dividend: -7
        // and 2 give -3 and -1.
        stack->pushInt(op == psOpIdiv ? i1 / i2 : i1 % i2);
      }
      break;
    case psOpMul:
      if (stack->topTwoAreInts()) {
        i2 = stack->popInt();
        i1 = stack->popInt();
        stack->pushInt(wrapMul(i1, i2));
      } else {
        r2 = stack->popNum();
        r1 = stack->popNum();
        stack->pushReal(r1 * r2);
      }
      break;
    case psOpNeg:
      if (stack->topIsInt()) {
        stack->pushInt(wrapNeg(stack->popInt()));
      } else {
        stack->pushReal(-stack->popNum());
      }
      break;
    case psOpRound:
      if (!stack->topIsInt()) {
        r1 = stack->popNum();
        stack->pushReal(r1 >= 0 ? floor(r1 + 0.5) : ceil(r1 - 0.5));
      }
      break;
    case psOpSub:
      if (stack->topTwoAreInts()) {
        i2 = stack->popInt();
        i1 = stack->popInt();
        stack->pushInt(wrapSub(i1, i2));
      } else {
        r2 = stack->popNum();
        r1 = stack->popNum();
        stack->pushReal(r1 - r2);
      }
      break;
    case psOpTruncate:
      if (!stack->topIsInt()) stack->pushReal(trunc(stack->popNum()));
      break;
    default:
      break;
  }
}

// The mathematical functions, on reals, angles in degrees.
template <int op>
static void runMathFunction(PostScriptStack *stack) {
  double r1, r2;
  switch (op) {
    case psOpAtan: {
      r2 = stack->popNum();
      r1 = stack->popNum();
      double angle = 0;
      if (r1 != 0 || r2 != 0) {
        // atan2 uses the signs of both operands to find the quadrant and answers in -180..180;
        // negative angles are moved up by a full turn. -1 0 atan gives -90, then 270.
        angle = atan2(r1, r2) / degToRad;
        if (angle < 0) angle += 360;
        // A tiny negative angle plus 360 can round to exactly 360, which is brought back to 0 to
        // keep the result below a full turn.
        if (angle >= 360) angle = 0;
      }
      stack->pushReal(angle);
      break;
    }
    case psOpCos:
      stack->pushReal(cos(stack->popNum() * degToRad));
      break;
    case psOpExp:
      // The exponent is on top and the base below it: 2 3 exp gives 8.
      r2 = stack->popNum();
      r1 = stack->popNum();
      stack->pushReal(pow(r1, r2));
      break;
    case psOpLn:
      stack->pushReal(log(stack->popNum()));
      break;
    case psOpLog:
      stack->pushReal(log10(stack->popNum()));
      break;
    case psOpSin:
      stack->pushReal(sin(stack->popNum() * degToRad));
      break;
    case psOpSqrt:
      stack->pushReal(sqrt(stack->popNum()));
      break;
    default:
      break;
  }
}

// Comparisons, the boolean constants, and the operators that are bitwise on
// integers and logical on booleans.
template <int op>
static void runRelationalAndLogical(PostScriptStack *stack) {
  int i1, i2;
  double r1, r2;
  bool b1, b2;
  switch (op) {
    case psOpAnd:
      if (stack->topTwoAreInts()) {
        i2 = stack->popInt();
        i1 = stack->popInt();
        stack->pushInt(i1 & i2);
      } else {
        // Both operands are popped before they are combined; popping inside the && could skip the
        // second pop and leave an operand behind.
        b2 = stack->popBool();
        b1 = stack->popBool();
        stack->pushBool(b1 && b2);
      }
      break;
    case psOpBitshift: {
      i2 = stack->popInt();
      i1 = stack->popInt();
      // Shifting the unsigned value fills with zeros from the left, so -1 shifted by -28 gives 15.
      // Shifts of 32 or more are undefined in C++ and are answered with 0; testing i2 <= -32 first
      // also means INT_MIN is never negated.
      unsigned int u = static_cast<unsigned int>(i1);
      if (i2 > 0) {
        u = i2 >= 32 ? 0 : u << i2;
      } else if (i2 < 0) {
        u = i2 <= -32 ? 0 : u >> -i2;
      }
      stack->pushInt(static_cast<int>(u));
      break;
    }
    case psOpEq:
    case psOpNe: {
      bool eq;
      if (stack->topTwoAreInts()) {
        i2 = stack->popInt();
        i1 = stack->popInt();
        eq = i1 == i2;
      } else if (stack->topTwoAreNums()) {
        r2 = stack->popNum();
        r1 = stack->popNum();
        eq = r1 == r2;
      } else {
        b2 = stack->popBool();
        b1 = stack->popBool();
        eq = b1 == b2;
      }
      stack->pushBool(op == psOpEq ? eq : !eq);
      break;
    }
    case psOpFalse:
      stack->pushBool(false);
      break;
    case psOpGe:
    case psOpGt:
    case psOpLe:
    case psOpLt: {
      int cmp;
      if (stack->topTwoAreInts()) {
        i2 = stack->popInt();
        i1 = stack->popInt();
        cmp = i1 < i2 ? -1 : i1 > i2 ? 1 : 0;
      } else {
        r2 = stack->popNum();
        r1 = stack->popNum();
        // A NaN compares false every way.
        cmp = r1 < r2 ? -1 : r1 > r2 ? 1 : r1 == r2 ? 0 : 2;
      }
      bool result;
      // cmp is -1, 0 or 1 for less, equal or greater. The value 2, for unordered operands, matches
      // none of the tests, so all four comparisons give false.
      switch (op) {
        case psOpGe:
          result = cmp == 0 || cmp == 1;
          break;
        case psOpGt:
          result = cmp == 1;
          break;
        case psOpLe:
          result = cmp == 0 || cmp == -1;
          break;
        default:
          result = cmp == -1;
          break;
      }
      stack->pushBool(result);
      break;
    }
    case psOpNot:
      if (stack->topIsInt()) {
        // On an integer every bit is inverted: 5 becomes -6.
        stack->pushInt(~stack->popInt());
      } else {
        stack->pushBool(!stack->popBool());
      }
      break;
    case psOpOr:
    case psOpXor:
      if (stack->topTwoAreInts()) {
        i2 = stack->popInt();
        i1 = stack->popInt();
        stack->pushInt(op == psOpOr ? (i1 | i2) : (i1 ^ i2));
      } else {
        b2 = stack->popBool();
        b1 = stack->popBool();
        stack->pushBool(op == psOpOr ? (b1 || b2) : (b1 != b2));
      }
      break;
    case psOpTrue:
      stack->pushBool(true);
      break;
    default:
      break;
  }
}

// The stack operators.
template <int op>
static void runStackOperator(PostScriptStack *stack) {
  int i1, i2;
  switch (op) {
    case psOpCopy:
      // The count is popped before copy starts, so it is neither counted nor copied. The index
      // operator works the same way.
      stack->copy(stack->popInt());
      break;
    case psOpDup:
      stack->copy(1);
      break;
    case psOpExch:
      // Rolling two entries by one place swaps them.
      stack->roll(2, 1);
      break;
    case psOpIndex:
      stack->index(stack->popInt());
      break;
    case psOpPop:
      stack->pop();
      break;
    case psOpRoll:
      // The shift is on top and the number of entries below it, so 3 1 roll calls roll(3, 1).
      i2 = stack->popInt();
      i1 = stack->popInt();
      stack->roll(i1, i2);
      break;
    default:
      break;
  }
}

// Runs one procedure from codePtr to its return entry. codePtr is passed by value, so a nested
// call does not move the caller's position. Addresses only lead forward, so every program ends.
void PostScriptFunction::run(PostScriptStack *stack, int codePtr) {
  while (true) {
    const PostScriptCodeEntry &entry = code_[codePtr++];
    if (entry.kind == psCodeInt) {
      stack->pushInt(entry.intValue);
      continue;
    }
    if (entry.kind == psCodeReal) {
      stack->pushReal(entry.realValue);
      continue;
    }
    // Address entries are operands of a conditional and are stepped over by its jump; they are not
    // executed in sequence.
    if (entry.kind != psCodeOperator) return;

    switch (entry.intValue) {
      // Each case names its operator as a template argument, so the switch inside the family
      // function works on a compile-time constant.
      case psOpAbs:
        runArithmetic<psOpAbs>(stack);
        break;
      case psOpAdd:
        runArithmetic<psOpAdd>(stack);
        break;
      case psOpCeiling:
        runArithmetic<psOpCeiling>(stack);
        break;
      case psOpCvi:
        runArithmetic<psOpCvi>(stack);
        break;
      case psOpCvr:
        runArithmetic<psOpCvr>(stack);
        break;
      case psOpDiv:
        runArithmetic<psOpDiv>(stack);
        break;
      case psOpFloor:
        runArithmetic<psOpFloor>(stack);
        break;
      case psOpIdiv:
        runArithmetic<psOpIdiv>(stack);
        break;
      case psOpMod:
        runArithmetic<psOpMod>(stack);
        break;
      case psOpMul:
        runArithmetic<psOpMul>(stack);
        break;
      case psOpNeg:
        runArithmetic<psOpNeg>(stack);
        break;
      case psOpRound:
        runArithmetic<psOpRound>(stack);
        break;
      case psOpSub:
        runArithmetic<psOpSub>(stack);
        break;
      case psOpTruncate:
        runArithmetic<psOpTruncate>(stack);
        break;
      case psOpAtan:
        runMathFunction<psOpAtan>(stack);
        break;
      case psOpCos:
        runMathFunction<psOpCos>(stack);
        break;
      case psOpExp:
        runMathFunction<psOpExp>(stack);
        break;
      case psOpLn:
        runMathFunction<psOpLn>(stack);
        break;
      case psOpLog:
        runMathFunction<psOpLog>(stack);
        break;
      case psOpSin:
        runMathFunction<psOpSin>(stack);
        break;
      case psOpSqrt:
        runMathFunction<psOpSqrt>(stack);
        break;
      case psOpAnd:
        runRelationalAndLogical<psOpAnd>(stack);
        break;
      case psOpBitshift:
        runRelationalAndLogical<psOpBitshift>(stack);
        break;
      case psOpEq:
        runRelationalAndLogical<psOpEq>(stack);
        break;
      case psOpNe:
        runRelationalAndLogical<psOpNe>(stack);
        break;
      case psOpFalse:
        runRelationalAndLogical<psOpFalse>(stack);
        break;
      case psOpGe:
        runRelationalAndLogical<psOpGe>(stack);
        break;
      case psOpGt:
        runRelationalAndLogical<psOpGt>(stack);
        break;
      case psOpLe:
        runRelationalAndLogical<psOpLe>(stack);
        break;
      case psOpLt:
        runRelationalAndLogical<psOpLt>(stack);
        break;
      case psOpNot:
        runRelationalAndLogical<psOpNot>(stack);
        break;
      case psOpOr:
        runRelationalAndLogical<psOpOr>(stack);
        break;
      case psOpXor:
        runRelationalAndLogical<psOpXor>(stack);
        break;
      case psOpTrue:
        runRelationalAndLogical<psOpTrue>(stack);
        break;
      case psOpCopy:
        runStackOperator<psOpCopy>(stack);
        break;
      case psOpDup:
        runStackOperator<psOpDup>(stack);
        break;
      case psOpExch:
        runStackOperator<psOpExch>(stack);
        break;
      case psOpIndex:
        runStackOperator<psOpIndex>(stack);
        break;
      case psOpPop:
        runStackOperator<psOpPop>(stack);
        break;
      case psOpRoll:
        runStackOperator<psOpRoll>(stack);
        break;
      case psOpIf:
        // codePtr is already one past the operator, so the procedure starts at codePtr + 2 and the
        // address after the construct is at codePtr + 1. With the operator at 3, the call starts
        // at 6 and execution resumes at the address in entry 5, whether or not the procedure ran.
        if (stack->popBool()) run(stack, codePtr + 2);
        codePtr = code_[codePtr + 1].intValue;
        break;
      case psOpIfelse: {
        bool b = stack->popBool();
        // True runs the procedure right after the three header entries, false the one whose
        // address is in the first operand entry. A top entry that is not a boolean counts as
        // false.
        run(stack, b ? codePtr + 2 : code_[codePtr].intValue);
        codePtr = code_[codePtr + 1].intValue;
        break;
      }
      // Ends this level only: a nested call returns to its conditional, the outermost one to
      // transform.
      case psOpReturn:
      default:
        return;
    }
  }
}

// PDF functions of FunctionType 4: a program in a small subset of
// PostScript, one procedure in braces built from numbers, 40 operators and
// the conditionals if and ifelse:
//
//   { dup 0.5 gt { 1 exch sub } if 2 mul }
//
// The program is compiled once into a flat code array and run on a
// fixed-size operand stack for each evaluation.
#pragma once

#include "content/Function.h"

class GString;

// Operator numbers: positions in PostScriptOperatorNames, then the three
// used only inside compiled code.
enum PostScriptOp {
  psOpAbs,
  psOpAdd,
  psOpAnd,
  psOpAtan,
  psOpBitshift,
  psOpCeiling,
  psOpCopy,
  psOpCos,
  psOpCvi,
  psOpCvr,
  psOpDiv,
  psOpDup,
  psOpEq,
  psOpExch,
  psOpExp,
  psOpFalse,
  psOpFloor,
  psOpGe,
  psOpGt,
  psOpIdiv,
  psOpIndex,
  psOpLe,
  psOpLn,
  psOpLog,
  psOpLt,
  psOpMod,
  psOpMul,
  psOpNe,
  psOpNeg,
  psOpNot,
  psOpOr,
  psOpPop,
  psOpRoll,
  psOpRound,
  psOpSin,
  psOpSqrt,
  psOpSub,
  psOpTrue,
  psOpTruncate,
  psOpXor,
  psOpIf,
  psOpIfelse,
  psOpReturn
};

constexpr int psOperatorCount = 40;
extern const char *const PostScriptOperatorNames[psOperatorCount];

enum PostScriptCodeKind { psCodeInt = 1, psCodeReal = 2, psCodeOperator = 3, psCodeAddress = 4 };

struct PostScriptCodeEntry {
  int kind;
  union {
    int intValue;
    double realValue;
  };
};

enum PostScriptStackKind { psStackBool = 0, psStackInt = 1, psStackReal = 2 };

// The operand stack: 100 entries, the stack pointer counting down from 100
// (empty) to 0 (full).  Pushes onto a full stack are dropped; pops of the
// wrong kind or from an empty stack give 0 and leave the stack as it is.
class PostScriptStack {
 public:
  static constexpr int size = 100;

  PostScriptStack() : sp_(size) {}

  void pushBool(bool b);
  void pushInt(int i);
  void pushReal(double r);
  bool popBool();
  int popInt();
  double popNum();
  bool empty() { return sp_ == size; }
  int depth() { return size - sp_; }
  bool topIsInt() { return sp_ < size && stack_[sp_].kind == psStackInt; }
  bool topTwoAreInts() {
    return sp_ < size - 1 && stack_[sp_].kind == psStackInt && stack_[sp_ + 1].kind == psStackInt;
  }
  bool topIsReal() { return sp_ < size && stack_[sp_].kind == psStackReal; }
  bool topTwoAreNums() {
    return sp_ < size - 1 && stack_[sp_].kind != psStackBool && stack_[sp_ + 1].kind != psStackBool;
  }
  // Duplicates the top n entries.
  void copy(int n);
  // Rotates the top n entries by j places toward the top.
  void roll(int n, int j);
  // Pushes a copy of the entry i places below the top.
  void index(int i);
  void pop();

 private:
  struct Entry {
    int kind;
    union {
      bool boolValue;
      int intValue;
      double realValue;
    };
  };

  Entry stack_[size];
  int sp_;
};

class PostScriptFunction : public Function {
 public:
  PostScriptFunction(PdfObject *funcObj, PdfDictionary *dict);
  ~PostScriptFunction() override;
  Function *copy() override { return new PostScriptFunction(*this); }
  int getType() override { return 4; }
  void transform(const double *in, double *out) override;
  bool isOk() override { return ok_; }

  // Every byte of the program, comments and white space included.
  GString *getCodeString() { return codeString_; }
  // The compiled program: the top procedure starts at entry 0 and every
  // procedure ends with a return entry (layout of conditionals above
  // PostScriptFunction's constructor).  getCodeSize() bounds the array.
  const PostScriptCodeEntry *getCode() const { return code_; }
  int getCodeSize() const { return codeSize_; }

 private:
  PostScriptFunction(const PostScriptFunction &other);

  // Procedures nest at most this deep; deeper programs are not ok.  This
  // also bounds the recursion of run().
  static constexpr int maxNesting = 64;
  // Longer program texts are not ok: real programs are a few kilobytes, and
  // the limit bounds the text and code kept for a hostile stream.
  static constexpr int maxProgramLength = 1 << 22;

  // The next byte of the program, recorded in the program text; -1 at the
  // end of the data or at the length limit.
  int nextByte(Stream *str);
  GString *readToken(Stream *str);
  bool compileProc(Stream *str, int *codePtr, int nesting);
  void growCode(int pos);
  void run(PostScriptStack *stack, int codePtr);

  GString *codeString_;
  PostScriptCodeEntry *code_;
  int codeSize_;
  bool ok_;
};

/*
 * Runs small calculator programs through the public function interface and compares the outputs
 * with worked results. A helper wraps the program text in a type 4 function stream, and another
 * feeds it one input and collects the outputs, so a test row needs little more than a program and
 * its expected values. Around the operator tables, further tests cover clipping to domain and
 * range, the limits on stack, nesting and program size, refusal of malformed text, and copying.
 * The last test drives the operand stack class directly, without a program.
 */
#include "content/PostScriptFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/GfxTestObjects.h"
#include "util/GString.h"

namespace {

// A calculator function of one input and nOut outputs, each with a range wide
// enough to show the raw results.
std::unique_ptr<Function> calculator(GfxTestObjects &t, const std::string &program, int nOut = 1) {
  // The test object reader has no exponents: the bound is spelled out.
  std::string big = "10000000000.0";
  std::string wide;
  // One pair of bounds for each output: the length of Range is what tells the function how many
  // results to take from the stack.
  for (int i = 0; i < nOut; ++i) wide += " -" + big + " " + big;
  std::string dict = "<< /FunctionType 4 /Domain [-1000 1000] /Range [" + wide + " ] >>";
  // Null when the program is refused, so callers check the pointer before they run it.
  return std::unique_ptr<Function>(Function::createFromObject(t.stream(dict, program)));
}

// transform takes bare pointers, so both arrays have the largest size a function may use. Inputs
// after the first are 0.
std::vector<double> run(Function *f, double x, int nOut) {
  double in[funcMaxInputs] = {x};
  double out[funcMaxOutputs] = {};
  f->transform(in, out);
  return std::vector<double>(out, out + nOut);
}

// A program and the single value it must leave as its output.
struct Case {
  const char *program;
  double expected;
};

// One input (0) is pushed first; most programs pop it.
const Case cases[] = {
    {"{ pop -3 abs }", 3},
    {"{ pop -2.5 abs }", 2.5},
    {"{ pop -2147483648 abs }", -2147483648.0},  // wraps
    {"{ pop 2 3 add }", 5},
    {"{ pop 2147483647 1 add }", -2147483648.0},
    {"{ pop 1.5 2 add }", 3.5},
    {"{ pop 12 10 and }", 8},
    {"{ pop true false and { 1 } { 2 } ifelse }", 2},
    {"{ pop 1 1 atan }", 45},
    {"{ pop -1 0 atan }", 270},
    {"{ pop 0 -1 atan }", 180},
    {"{ pop 0 0 atan }", 0},
    {"{ pop 5 -1 bitshift }", 2},
    {"{ pop 5 1 bitshift }", 10},
    {"{ pop 1 32 bitshift }", 0},
    {"{ pop -1 -31 bitshift }", 1},  // zeros shifted in
    {"{ pop 1 -2147483648 bitshift }", 0},
    {"{ pop 1073741824 1 bitshift }", -2147483648.0},
    {"{ pop 1.2 ceiling }", 2},
    {"{ pop -1.2 ceiling }", -1},
    {"{ pop 3 ceiling }", 3},
    {"{ pop 1 2 2 copy add add add }", 6},
    {"{ pop 7 -1 copy }", 7},
    {"{ pop 7 5 copy }", 7},
    {"{ pop 180 cos }", -1},
    {"{ pop 2.7 cvi }", 2},
    {"{ pop -2.7 cvi }", -2},
    {"{ pop 10 400 exp cvi }", 2147483647},  // saturates
    {"{ pop 10 400 exp neg cvi }", -2147483648.0},
    {"{ pop -1 sqrt cvi }", 0},  // NaN
    {"{ pop 3 cvr 2 div }", 1.5},
    {"{ pop 7 2 div }", 3.5},
    {"{ pop 3 dup mul }", 9},
    {"{ pop dup }", 0},  // dup on an empty stack
    {"{ pop 1 1 eq { 10 } { 20 } ifelse }", 10},
    {"{ pop 1 1.0 eq { 10 } { 20 } ifelse }", 10},
    {"{ pop true true eq { 10 } { 20 } ifelse }", 10},
    {"{ pop 1 2 exch sub }", 1},
    {"{ pop 5 exch }", 5},  // exch with one entry
    {"{ pop 2 10 exp }", 1024},
    {"{ pop -1.5 floor }", -2},
    {"{ pop 2 2 ge { 1 } { 0 } ifelse }", 1},
    {"{ pop 2 2 gt { 1 } { 0 } ifelse }", 0},
    {"{ pop 1.5 2 le { 1 } { 0 } ifelse }", 1},
    {"{ pop 3 2 lt { 1 } { 0 } ifelse }", 0},
    {"{ pop 7 2 idiv }", 3},
    {"{ pop -7 2 idiv }", -3},
    {"{ pop 7 0 idiv }", 0},
    {"{ pop -2147483648 -1 idiv }", 0},
    {"{ pop 1 2 3 2 index }", 1},
    {"{ pop 5 9 index }", 5},
    {"{ pop 5 -1 index }", 5},
    {"{ pop 1 ln }", 0},
    {"{ pop 100 log }", 2},
    {"{ pop -7 2 mod }", -1},
    {"{ pop 7 0 mod }", 0},
    {"{ pop -2147483648 -1 mod }", 0},
    {"{ pop 65536 65536 mul }", 0},  // wraps
    {"{ pop 1.5 2 mul }", 3},
    {"{ pop 1 2 ne { 1 } { 0 } ifelse }", 1},
    {"{ pop 3 neg }", -3},
    {"{ pop -2147483648 neg }", -2147483648.0},
    {"{ pop 0 not }", -1},
    {"{ pop true not { 1 } { 0 } ifelse }", 0},
    {"{ pop 12 3 or }", 15},
    {"{ pop false true or { 1 } { 0 } ifelse }", 1},
    {"{ pop 12 10 xor }", 6},
    {"{ pop true true xor { 1 } { 0 } ifelse }", 0},
    {"{ pop }", 0},  // the empty stack pops as 0
    {"{ pop pop pop 4 }", 4},
    {"{ pop 2.5 round }", 3},
    {"{ pop -2.5 round }", -3},
    {"{ pop 90 sin }", 1},
    {"{ pop 16 sqrt }", 4},
    {"{ pop 5 3 sub }", 2},
    {"{ pop -2147483648 1 sub }", 2147483647},
    {"{ pop -2.5 truncate }", -2},
    {"{ pop 1 2 lt { 5 } if }", 5},
    {"{ pop 5 1 2 gt { pop 6 } if }", 5},
    {"{ pop true { true { 7 } if } if }", 7},
    {"{ pop false { 1 } { false { 2 } { 3 } ifelse } ifelse }", 3},
    {"{ pop 99999999999 }", 2147483647},  // saturating literal
    {"{ % a comment\n pop 3 }", 3},
    {"{pop 4}", 4},
    {"{ 2 mul }", 0},
};

// Each program gets the input 0, so one that does not pop it works on that value: "{ 2 mul }"
// gives 0 * 2 = 0. The trace names the program in a failure message. The tolerance is for
// operators such as sin, atan and exp, whose results need not be exact.
TEST(PostScriptFunction, Operators) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    GfxTestObjects t;
    auto f = calculator(t, c.program);
    ASSERT_TRUE(f);
    EXPECT_NEAR(run(f.get(), 0, 1)[0], c.expected, 1e-9);
  }
}

// Reads three outputs, deepest entry first, so the last expected value is the top of the stack.
// After "1 2 3 2 copy" the stack is 1 2 3 2 3 and the outputs are 3, 2, 3. A roll count is reduced
// modulo the group size: -2147483648 is 1 modulo 3, so that roll equals a roll by 1. A group of 5
// with three entries present changes nothing.
TEST(PostScriptFunction, StackOperators) {
  struct MultiCase {
    const char *program;
    std::vector<double> expected;
  } multi[] = {
      {"{ pop 1 2 3 3 1 roll }", {3, 1, 2}},
      {"{ pop 1 2 3 3 -1 roll }", {2, 3, 1}},
      {"{ pop 1 2 3 0 1 roll }", {1, 2, 3}},
      {"{ pop 1 2 3 5 1 roll }", {1, 2, 3}},
      {"{ pop 1 2 3 3 -2147483648 roll }", {3, 1, 2}},
      {"{ pop 1 2 3 2 copy }", {3, 2, 3}},
      {"{ pop 1 2 exch 3 }", {2, 1, 3}},
  };
  for (const MultiCase &c : multi) {
    SCOPED_TRACE(c.program);
    GfxTestObjects t;
    auto f = calculator(t, c.program, 3);
    ASSERT_TRUE(f);
    EXPECT_EQ(run(f.get(), 0, 3), c.expected);
  }
}

TEST(PostScriptFunction, InputsAndRange) {
  GfxTestObjects t;
  auto f = std::unique_ptr<Function>(Function::createFromObject(
      t.stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 2 mul }")));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->getType(), 4);
  EXPECT_DOUBLE_EQ(run(f.get(), 0.25, 1)[0], 0.5);
  // 0.75 doubles to 1.5, which the range cuts to 1.
  EXPECT_DOUBLE_EQ(run(f.get(), 0.75, 1)[0], 1);
  EXPECT_DOUBLE_EQ(run(f.get(), 5, 1)[0], 1);  // input clipped to the domain

  // A NaN result is the range minimum.
  auto g = std::unique_ptr<Function>(Function::createFromObject(
      t.stream("<< /FunctionType 4 /Domain [0 1] /Range [0.25 1] >>", "{ pop -1 sqrt }")));
  ASSERT_TRUE(g);
  // The minimum is 0.25 and not 0, so that a NaN turned into a plain zero would also have to pass
  // through the range to give this result.
  EXPECT_DOUBLE_EQ(run(g.get(), 0, 1)[0], 0.25);

  // Two inputs, two outputs: out[1] is the top of the stack.
  auto h = std::unique_ptr<Function>(Function::createFromObject(
      t.stream("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 10 0 10] >>", "{ exch }")));
  ASSERT_TRUE(h);
  double in[funcMaxInputs] = {0.25, 0.5};
  double out[funcMaxOutputs] = {};
  // The inputs are pushed in order, which puts 0.5 on top; exch then brings 0.25 to the top.
  h->transform(in, out);
  EXPECT_EQ(out[0], 0.5);
  EXPECT_EQ(out[1], 0.25);
}

TEST(PostScriptFunction, StackLimit) {
  // 101 pushes keep the first 100: the top is 100.
  std::string program = "{ pop";
  // The inner += returns the string itself, so each round appends a space and then the number. The
  // leading pop has removed the input, so the count of literals is the stack depth.
  for (int i = 1; i <= 101; ++i) (program += ' ') += std::to_string(i);
  program += " }";
  GfxTestObjects t;
  auto f = calculator(t, program);
  ASSERT_TRUE(f);
  // The push that does not fit is dropped without failing the program, and the entries below it
  // stay as they were.
  EXPECT_EQ(run(f.get(), 0, 1)[0], 100);

  // 99 entries, then 3 copy: no room for three more, so nothing is copied.
  std::string almostFull = "{ pop";
  for (int i = 1; i <= 99; ++i) (almostFull += ' ') += std::to_string(i);
  // The operand 3 itself takes the last free place and is popped again before the copy, which
  // would then need 99 + 3 = 102 places.
  auto g = calculator(t, almostFull + " 3 copy }", 2);
  ASSERT_TRUE(g);
  EXPECT_EQ(run(g.get(), 0, 2), (std::vector<double>{98, 99}));
  // One more entry just fits, 99 + 1 = 100, so the top value is doubled.
  auto h = calculator(t, almostFull + " 1 copy }", 2);
  ASSERT_TRUE(h);
  EXPECT_EQ(run(h.get(), 0, 2), (std::vector<double>{99, 99}));
}

// Procedures nested depth deep (the outer braces included).
std::string nested(int depth) {
  // The outer braces count as one level, so the loops run depth - 1 times: nested(1) is "{ pop 1
  // }" and nested(2) is "{ pop true { 1 } if }".
  std::string p = "{ pop";
  for (int i = 1; i < depth; ++i) p += " true {";
  p += " 1";
  for (int i = 1; i < depth; ++i) p += " } if";
  return p + " }";
}

// Malformed text is refused when the function is created, not when it runs. The list has missing
// braces, unknown words and characters, if and ifelse with the wrong number of procedures, a
// procedure no operator uses, a comment that swallows the closing brace, empty text, and nesting
// one level too deep.
TEST(PostScriptFunction, MalformedPrograms) {
  const std::string programs[] = {
      "2 mul }",     "{ foo }",   "{ true { 1 } { 2 } if }",           "{ true { 1 } ifelse }",
      "{ { 1 } 2 }", "{ 1 2 add", "{ 1 % the comment runs to the end", "",
      "{ 1 @ }",     nested(65),
  };
  for (const std::string &p : programs) {
    SCOPED_TRACE(p);
    GfxTestObjects t;
    EXPECT_FALSE(calculator(t, p));
  }
  GfxTestObjects t;
  // A program text past 4 MiB is refused, whatever it holds.
  EXPECT_FALSE(calculator(t, "{ 1" + std::string(1 << 22, ' ') + "}"));
  std::string longProgram = "{ pop";
  // Each round pushes 1 and pops it again, so the stack does not grow. The 20000 procedures stand
  // side by side, which shows that the nesting limit counts depth and not their number.
  for (int i = 0; i < 20000; ++i) longProgram += " 1 true { pop } if";
  auto longOk = calculator(t, longProgram + " 2 }");
  ASSERT_TRUE(longOk);
  EXPECT_EQ(run(longOk.get(), 0, 1)[0], 2);

  // The deepest nesting accepted; 65 levels are refused above.
  auto deep = calculator(t, nested(64));
  ASSERT_TRUE(deep);
  EXPECT_EQ(run(deep.get(), 0, 1)[0], 1);

  // Range is required, and the function must be a stream.
  EXPECT_FALSE(
      Function::createFromObject(t.stream("<< /FunctionType 4 /Domain [0 1] >>", "{ 2 mul }")));
  // The same entries as a plain dictionary, which has no program text to read.
  EXPECT_FALSE(
      Function::createFromObject(t.obj("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>")));
}

TEST(PostScriptFunction, CodeStringAndCopy) {
  GfxTestObjects t;
  const char *program = "{ % halve\n 2 div }";
  auto f = calculator(t, std::string(program) + "  trailing");
  ASSERT_TRUE(f);
  auto *ps = static_cast<PostScriptFunction *>(f.get());
  // The code string runs from the opening brace to its matching closing brace, with the comment
  // kept and the trailing text left out.
  EXPECT_STREQ(ps->getCodeString()->getCString(), program);

  std::unique_ptr<Function> c(f->copy());
  // The original is destroyed before the copy is used, so the copy must own its code and its code
  // string.
  f.reset();
  EXPECT_EQ(run(c.get(), 3, 1)[0], 1.5);
  EXPECT_STREQ(static_cast<PostScriptFunction *>(c.get())->getCodeString()->getCString(), program);
}

// A pop that asks for the wrong kind acts as on an empty stack: it returns 0 or false and removes
// nothing. Programs with mismatched operands rely on this to run on without an error.
TEST(PostScriptStack, KindsAndUnderflow) {
  PostScriptStack s;
  EXPECT_EQ(s.popInt(), 0);
  EXPECT_EQ(s.popNum(), 0);
  EXPECT_FALSE(s.popBool());
  s.pop();  // harmless on an empty stack
  EXPECT_TRUE(s.empty());
  s.pushBool(true);
  EXPECT_EQ(s.popInt(), 0);  // wrong kind: the bool stays
  EXPECT_EQ(s.depth(), 1);
  EXPECT_FALSE(s.topTwoAreNums());
  EXPECT_TRUE(s.popBool());
  s.pushInt(4);
  // With a single entry the answer is no, even though that entry is an integer.
  EXPECT_FALSE(s.topTwoAreInts());
  EXPECT_TRUE(s.topIsInt());
  s.pushReal(0.5);
  // An integer and a real together count as two numbers.
  EXPECT_TRUE(s.topTwoAreNums());
  EXPECT_TRUE(s.topIsReal());
  s.index(5);  // out of range: nothing
  EXPECT_EQ(s.depth(), 2);
  // Index 0 is the top, so this pushes a copy of the 4 below the real; popNum accepts integers
  // too.
  s.index(1);
  EXPECT_EQ(s.popNum(), 4);
}

}  // namespace

/*
 * Checks that PDF function objects are built, evaluated, copied and refused as expected, for
 * sampled, exponential and stitching functions and the identity. A test writes the object as PDF
 * text, keeps it in a GfxTestObjects, turns it into a Function through make and compares results
 * worked out by hand. Functions with one input and one output go through eval1, the others call
 * transform with arrays of the maximum size. Refusal shows as a null pointer, so the tables of
 * malformed dictionaries need no error text.
 */
#include "content/Function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "content/GfxTestObjects.h"

namespace {

// The caller owns the function. A refused object gives null, which the tests check as false.
std::unique_ptr<Function> make(PdfObject *obj) {
  return std::unique_ptr<Function>(Function::createFromObject(obj));
}

// Both arrays have the maximum size, whatever the function's own counts are, and only the first
// output is returned.
double eval1(Function *f, double x) {
  double in[funcMaxInputs] = {x};
  double out[funcMaxOutputs] = {};
  f->transform(in, out);
  return out[0];
}

// With the data 00 ff the two samples are 0 and 1, so the function is f(x) = x on its domain. The
// rejection test also uses this text as a plain dictionary, without a stream.
const char *const sampled1D =
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
    "/BitsPerSample 8 >>";

TEST(SampledFunction, InterpolatesAndClips) {
  GfxTestObjects t;
  auto f = make(t.stream(sampled1D, hexBytes("00 ff")));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->getType(), 0);
  // The domain maps onto sample positions 0 to 1, so 0.25 lies a quarter of the way from sample 0
  // to sample 1.
  EXPECT_DOUBLE_EQ(eval1(f.get(), 0.25), 0.25);
  EXPECT_DOUBLE_EQ(eval1(f.get(), 2), 1);
  EXPECT_DOUBLE_EQ(eval1(f.get(), -1), 0);
  // Comparisons with NaN are false, so a plain clamp could let it through to the sample index. It
  // has to come out as the value at the low end.
  EXPECT_DOUBLE_EQ(eval1(f.get(), NAN), 0);
}

TEST(SampledFunction, TwoInputsTwoOutputsInterleaved) {
  GfxTestObjects t;
  // Grid 2 x 2, outputs (a, b) per point; a = x, b = y, input 0 varying
  // fastest.
  auto f =
      make(t.stream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] "
                    "/BitsPerSample 8 >>",
                    hexBytes("00 00  ff 00  00 ff  ff ff")));
  ASSERT_TRUE(f);
  // The two inputs differ so that a mix-up of the inputs or of the interleaved outputs shows: it
  // would give 0.75 and 0.25 instead.
  double in[funcMaxInputs] = {0.25, 0.75};
  double out[funcMaxOutputs] = {};
  f->transform(in, out);
  EXPECT_NEAR(out[0], 0.25, 1e-12);
  EXPECT_NEAR(out[1], 0.75, 1e-12);
}

TEST(SampledFunction, EncodeAndDecode) {
  GfxTestObjects t;
  // Three samples 0, 0.5, 1; Encode maps the domain onto samples 1..2 only,
  // Decode maps 0..1 onto 10..20.
  auto f =
      make(t.stream("<< /FunctionType 0 /Domain [0 1] /Range [0 100] /Size [3] "
                    "/BitsPerSample 8 /Encode [1 2] /Decode [10 20] >>",
                    hexBytes("00 80 ff")));
  ASSERT_TRUE(f);
  // Input 0 lands on sample 1, the byte 0x80. That is 128 of 255, slightly over a half, so the
  // result is about 15.02, not 15. The wide Range keeps clipping out of the check.
  EXPECT_NEAR(eval1(f.get(), 0), 10 + 10 * (128 / 255.0), 1e-9);
  EXPECT_NEAR(eval1(f.get(), 1), 20, 1e-9);
}

// Samples are packed without gaps, most significant bit first: a0 is 1010 0000, whose first three
// bits are the samples 1, 0, 1. The divisor is 2^bits - 1, which for 32 bits doesn't fit a signed
// 32-bit integer.
TEST(SampledFunction, SampleWidths) {
  struct Case {
    int bits;
    const char *data;
    double expected[3];
  } cases[] = {
      {1, "a0", {1, 0, 1}},                          // 101
      {4, "f0 80", {1, 0, 8 / 15.0}},                // f 0 8
      {12, "fff 000 800 0", {1, 0, 2048 / 4095.0}},  // 12-bit values
      {16, "ffff 0000 8000", {1, 0, 32768 / 65535.0}},
      {32, "ffffffff 00000000 80000000", {1, 0, 2147483648.0 / 4294967295.0}},
      {8, "ff", {1, 0, 0}},  // past the end of the data: 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    GfxTestObjects t;
    // Domain 0 to 2 over three samples puts input i exactly on sample i, so no interpolation hides
    // a misread sample.
    std::string dict = "<< /FunctionType 0 /Domain [0 2] /Range [0 1] /Size [3] /BitsPerSample " +
                       std::to_string(c.bits) + " >>";
    auto f = make(t.stream(dict, hexBytes(c.data)));
    ASSERT_TRUE(f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(eval1(f.get(), i), c.expected[i], 1e-12) << i;
  }
}

TEST(SampledFunction, ZeroWidthDomainUsesEncodeMinimum) {
  GfxTestObjects t;
  auto f =
      make(t.stream("<< /FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] "
                    "/BitsPerSample 8 >>",
                    hexBytes("40 ff")));
  ASSERT_TRUE(f);
  // Scaling by the width of this domain would divide by zero. Each input, 7 included, is clipped
  // to 0.5 and gives the first sample.
  EXPECT_DOUBLE_EQ(eval1(f.get(), 0.5), 0x40 / 255.0);
  EXPECT_DOUBLE_EQ(eval1(f.get(), 7), 0x40 / 255.0);
}

TEST(SampledFunction, MalformedIsRejected) {
  // Each entry breaks one rule, such as a size list of the wrong length, a real number as size or
  // a missing Range. The sizes 65536^3 with two outputs make 2^49 samples, a product that wraps to
  // 0 in 32 bits, so the limit must be checked without overflow.
  const char *dicts[] = {
      "/Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8",
      "/Domain [0 1] /Range [0 1] /Size [-3] /BitsPerSample 8",
      "/Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
      "/Domain [0 1] /Range [0 1] /Size [2.0] /BitsPerSample 8",
      "/Domain [0 1 0 1] /Range [0 1] /Size [10000 10000] /BitsPerSample 8",
      "/Domain [0 1 0 1 0 1] /Range [0 1 0 1] /Size [65536 65536 65536] /BitsPerSample 8",
      "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0",
      "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33",
      "/Domain [0 1] /Range [0 1] /Size [2]",
      "/Domain [0 1] /Size [2] /BitsPerSample 8",
      "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 (x)]",
  };
  for (const char *d : dicts) {
    SCOPED_TRACE(d);
    GfxTestObjects t;
    // Two bytes of data are no reason for refusal in themselves, since samples past the end read
    // as 0 in the test of widths. The dictionary alone must be refused.
    EXPECT_FALSE(make(t.stream(std::string("<< /FunctionType 0 ") + d + " >>", "\xff\xff")));
  }
  GfxTestObjects t;
  // Not a stream.
  EXPECT_FALSE(make(t.obj(sampled1D)));
}

TEST(SampledFunction, CopyIsIndependent) {
  GfxTestObjects t;
  auto f = make(t.stream(sampled1D, hexBytes("00 ff")));
  ASSERT_TRUE(f);
  std::unique_ptr<Function> c(f->copy());
  // The original goes first, so a copy that shared its samples would read freed memory below.
  f.reset();
  EXPECT_DOUBLE_EQ(eval1(c.get(), 0.5), 0.5);
  EXPECT_EQ(c->getOutputSize(), 1);
}

TEST(ExponentialFunction, Evaluates) {
  GfxTestObjects t;
  auto f = make(t.obj("<< /FunctionType 2 /Domain [0 1] /N 2 >>"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->getType(), 2);
  // C0 and C1 default to 0 and 1, which leaves x^N: 0.5^2 = 0.25.
  EXPECT_DOUBLE_EQ(eval1(f.get(), 0.5), 0.25);
  EXPECT_DOUBLE_EQ(eval1(f.get(), 3), 1);  // input clipped to the domain

  auto g = make(t.obj("<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->getOutputSize(), 3);
  double in[funcMaxInputs] = {0.25};
  double out[funcMaxOutputs] = {};
  g->transform(in, out);
  // Each output is C0 + x^N * (C1 - C0), here 1 + 0.25 * (0 - 1) = 0.75.
  EXPECT_DOUBLE_EQ(out[0], 0.75);
  EXPECT_DOUBLE_EQ(out[1], 0);
  EXPECT_DOUBLE_EQ(out[2], 0.25);
}

TEST(ExponentialFunction, NonFiniteResults) {
  GfxTestObjects t;
  // (-1)^0.5 and 0^-1 are not numbers: 0 without a range, clipped with one.
  auto f = make(t.obj("<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>"));
  ASSERT_TRUE(f);
  EXPECT_EQ(eval1(f.get(), -1), 0);
  auto g = make(t.obj("<< /FunctionType 2 /Domain [-1 1] /Range [0.2 0.8] /N 0.5 >>"));
  ASSERT_TRUE(g);
  EXPECT_EQ(eval1(g.get(), -1), 0.2);
  // Zero to a negative power is infinity, not NaN, so a check for NaN alone would miss this case.
  auto h = make(t.obj("<< /FunctionType 2 /Domain [0 1] /N -1 >>"));
  ASSERT_TRUE(h);
  EXPECT_EQ(eval1(h.get(), 0), 0);
}

TEST(ExponentialFunction, MalformedIsRejected) {
  // Both C0 and C1 get 33 values, so their lengths agree and only the count is at fault.
  std::string c33 = "[";
  for (int i = 0; i < 33; ++i) c33 += " 0";
  c33 += "]";
  const std::string dicts[] = {
      "/Domain [0 1] /Range [0 1 0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1",
      "/Domain [0 1] /C0 [0 0] /C1 [1] /N 1",
      "/Domain [0 1] /C0 [0 0] /N 1",
      "/Domain [0 1] /C0 " + c33 + " /C1 " + c33 + " /N 1",
      "/Domain [0 1] /N /x",
      "/Domain [0 1 0 1] /N 1",
      "/Domain [0 1] /C0 [(a)] /N 1",
  };
  for (const std::string &d : dicts) {
    SCOPED_TRACE(d);
    GfxTestObjects t;
    EXPECT_FALSE(make(t.obj("<< /FunctionType 2 " + d + " >>")));
  }
}

// Each piece is constant, 0 for the first and 1 for the second, so the result tells which one was
// chosen.
const char *const halfAndHalf =
    "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >>"
    "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [1] /N 1 >> ] >>";

TEST(StitchingFunction, ChoosesSubFunction) {
  GfxTestObjects t;
  auto f = make(t.obj(halfAndHalf));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->getType(), 3);
  EXPECT_EQ(f->getOutputSize(), 1);  // from the sub-functions
  // A bound belongs to the piece above it. Input 7 is clipped to 1, the end of the domain, which
  // still belongs to the last piece.
  EXPECT_EQ(eval1(f.get(), 0.5), 1);
  EXPECT_EQ(eval1(f.get(), 0.4999), 0);
  EXPECT_EQ(eval1(f.get(), 7), 1);

  // Encode runs each piece backwards here.
  auto g =
      make(t.obj("<< /FunctionType 3 /Domain [0 2] /Bounds [1] /Encode [1 0 1 0] /Functions ["
                 "<< /FunctionType 2 /Domain [0 1] /N 1 >>"
                 "<< /FunctionType 2 /Domain [0 1] /N 1 >> ] >>"));
  ASSERT_TRUE(g);
  // The first piece maps 0..1 onto 1..0, so 0.25 becomes 0.75. In the second, 1.75 is three
  // quarters of the way through 1..2 and becomes 0.25.
  EXPECT_DOUBLE_EQ(eval1(g.get(), 0.25), 0.75);
  EXPECT_DOUBLE_EQ(eval1(g.get(), 1.75), 0.25);

  std::unique_ptr<Function> c(g->copy());
  // The sub-functions of the original go with it, so the copy needs its own.
  g.reset();
  EXPECT_DOUBLE_EQ(eval1(c.get(), 1.75), 0.25);
}

TEST(StitchingFunction, MalformedIsRejected) {
  const char *exp1 = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  const char *exp2 = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>";
  // In turn: sub-functions with different output counts, a bound too few, an Encode pair too few,
  // an element that is no function, and no sub-functions at all.
  const std::string dicts[] = {
      std::string("/Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [") + exp1 + exp2 + "]",
      std::string("/Domain [0 1] /Bounds [] /Encode [0 1 0 1] /Functions [") + exp1 + exp1 + "]",
      std::string("/Domain [0 1] /Bounds [0.5] /Encode [0 1] /Functions [") + exp1 + exp1 + "]",
      std::string("/Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [") + exp1 + " 5 ]",
      "/Domain [0 1] /Bounds [] /Encode [] /Functions []",
  };
  for (const std::string &d : dicts) {
    SCOPED_TRACE(d);
    GfxTestObjects t;
    EXPECT_FALSE(make(t.obj("<< /FunctionType 3 " + d + " >>")));
  }
}

// Stitching functions nested depth levels deep around an exponential one.
std::string nestedStitching(int depth) {
  std::string f = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  for (int i = 0; i < depth; ++i) {
    // A single piece needs no bound, and Encode [0 1] passes the input on unchanged, so the result
    // is f(x) = x at any depth.
    f = "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + f + "] >>";
  }
  return f;
}

// Tests both sides of the limit: funcMaxDepth levels still evaluate, one more is refused. Without
// a limit, a deeply nested object could exhaust the stack.
TEST(StitchingFunction, NestingIsBounded) {
  GfxTestObjects t;
  auto ok = make(t.obj(nestedStitching(funcMaxDepth)));
  ASSERT_TRUE(ok);
  EXPECT_DOUBLE_EQ(eval1(ok.get(), 0.3), 0.3);
  EXPECT_FALSE(make(t.obj(nestedStitching(funcMaxDepth + 1))));
}

TEST(Function, Factory) {
  GfxTestObjects t;
  auto id = make(t.obj("/Identity"));
  ASSERT_TRUE(id);
  // The identity is given by a name and has no FunctionType, so it reports -1.
  EXPECT_EQ(id->getType(), -1);
  EXPECT_EQ(id->getInputSize(), 32);
  EXPECT_EQ(id->getOutputSize(), 32);
  double in[funcMaxInputs], out[funcMaxOutputs];
  for (int i = 0; i < 32; ++i) in[i] = i / 32.0;
  id->transform(in, out);
  EXPECT_EQ(out[31], 31 / 32.0);

  // Other names, plain numbers, type 1, a type written as a real number and a missing type are all
  // refused.
  EXPECT_FALSE(make(t.obj("/Other")));
  EXPECT_FALSE(make(t.obj("5")));
  EXPECT_FALSE(make(t.obj("<< /FunctionType 1 /Domain [0 1] >>")));
  EXPECT_FALSE(make(t.obj("<< /FunctionType 2.0 /Domain [0 1] /N 1 >>")));
  EXPECT_FALSE(make(t.obj("<< /Domain [0 1] /N 1 >>")));

  // 33 inputs.
  std::string domain = "[";
  // 66 numbers make 33 pairs, one input more than the 32 of the identity.
  for (int i = 0; i < 66; ++i) domain += " 0";
  EXPECT_FALSE(make(t.obj("<< /FunctionType 2 /Domain " + domain + "] /N 1 >>")));
  // An odd last element is ignored.
  auto odd = make(t.obj("<< /FunctionType 2 /Domain [0 1 5] /N 1 >>"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->getInputSize(), 1);
}

}  // namespace

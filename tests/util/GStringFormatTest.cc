#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <string>

#include "util/GString.h"

namespace {

std::string text(const GString *s) {
  return std::string(s->getCString(), s->getLength());
}

std::string fmt(const char *f, ...) {
  va_list args;
  va_start(args, f);
  std::unique_ptr<GString> s(GString::formatv(f, args));
  va_end(args);
  return text(s.get());
}

struct Case {
  const char *format;
  std::string got;
  std::string want;
};

void check(const Case *cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(cases[i].got, cases[i].want) << "format \"" << cases[i].format << "\"";
  }
}

#define ROW(want, f, ...)        \
  Case {                         \
    f, fmt(f, __VA_ARGS__), want \
  }

}  // namespace

TEST(GStringFormat, Integers) {
  const Case cases[] = {
      ROW("595 842 true _su\n", "{0:d} {1:d} {2:s} _su\n", 595, 842, "true"),
      ROW("0", "{0:d}", 0),
      ROW("-2147483648", "{0:d}", INT_MIN),
      ROW("-ff", "{0:x}", -255),
      ROW("17", "{0:o}", 15),
      ROW("101", "{0:b}", 5),
      ROW("-101", "{0:b}", -5),
      ROW("4294967295", "{0:ud}", 0xffffffffu),
      ROW("deadbeef", "{0:ux}", 0xdeadbeefu),
      ROW("37777777777", "{0:uo}", 0xffffffffu),
      ROW("110", "{0:ub}", 6u),
      // The "l" kinds take a long, 64 bits here.
      ROW("-5000000000", "{0:ld}", -5000000000L),
      ROW("123456789", "{0:lx}", 0x123456789L),
      ROW("-100", "{0:lo}", -64L),
      ROW("-10", "{0:lb}", -2L),
      ROW("18446744073709551615", "{0:uld}", ULONG_MAX),
      ROW("ffffffffffffffff", "{0:ulx}", ULONG_MAX),
      ROW("10", "{0:ulo}", 8UL),
      ROW("1" + std::string(63, '0'), "{0:ulb}", 1UL << 63),  // 64 digits: the buffer's limit
      // Widths, zero fill and "-".
      ROW("0a", "{0:02x}", 10),
      ROW("  -5", "{0:4d}", -5),
      ROW("-005", "{0:04d}", -5),  // the sign takes one position of the width
      ROW("0042", "{0:04d}", 42),
      ROW("7   ", "{0:-4d}", 7),
      ROW("12345", "{0:3d}", 12345),  // wider than the width: not cut
      ROW("0000beef", "{0:08ux}", 0xbeefu),
      ROW("00000000000000000005", "{0:020ld}", 5L),
      ROW("-0000000000000000005", "{0:020ld}", -5L),
      // Zero fill stops at 64 characters; blanks make up the rest of the width.
      ROW(std::string(35, ' ') + std::string(64, '0'), "{0:099d}", 0),
  };
  check(cases, std::size(cases));
  // A negative number whose digits fill the buffer keeps its sign.
  std::string minBinary = fmt("{0:lb}", LONG_MIN);
  EXPECT_EQ(minBinary.size(), 64u);
  EXPECT_EQ(minBinary[0], '-');
}

TEST(GStringFormat, Reals) {
  const Case cases[] = {
      ROW("0.5", "{0:.4g}", 0.5),
      ROW("2", "{0:.4g}", 2.0),
      ROW("-0", "{0:.4g}", -0.00004),  // rounds to zero but keeps its sign
      ROW("1.2346", "{0:.4g}", 1.23456),
      ROW("100", "{0:.4g}", 100.0),
      ROW("0.1", "{0:.4g}", 0.1),
      ROW("0", "{0:.4g}", 0.0),
      ROW("13", "{0:g}", 12.5),  // precision 0 by default
      ROW("3.14", "{0:.2f}", 3.14159),
      ROW("12.", "{0:.0f}", 12.0),  // "f" always writes the point
      ROW("12.", "{0:f}", 12.0),
      ROW("-1.500", "{0:.3f}", -1.5),
      ROW("0.01", "{0:.2f}", 0.005),
      ROW("0.000", "{0:.3f}", 0.0),
      ROW("612.34", "{0:.2g}", 612.3449),
      ROW("   3.142", "{0:8.3f}", 3.14159),
      ROW("3.142   ", "{0:-8.3f}", 3.14159),
      ROW("    1.50", "{0:08.2f}", 1.5),  // zero fill is for integers only
  };
  check(cases, std::size(cases));
  // Results are bounded by the 65-byte scratch buffer whatever the value.
  const double extremes[] = {1e300, -1e300, HUGE_VAL, NAN, 1.0};
  for (double v : extremes) {
    std::string s = fmt("{0:.70f}", v);
    EXPECT_LE(s.size(), 64u) << v;
    EXPECT_FALSE(s.empty()) << v;
  }
}

TEST(GStringFormat, TextAndBlanks) {
  GString withZero("a\0b", 3);
  const Case cases[] = {
      ROW("ab  ", "{0:4s}", "ab"),  // text is left-aligned by default
      ROW("  ab", "{0:-4s}", "ab"),
      ROW("abcdef", "{0:2s}", "abcdef"),
      ROW("", "{0:s}", static_cast<const char *>(nullptr)),
      ROW("x  ", "{0:3c}", 'x'),
      ROW("  x", "{0:-3c}", 'x'),
      ROW(std::string("a\0b", 3), "{0:t}", &withZero),  // zero bytes included
      ROW(std::string("a\0b  ", 5), "{0:5t}", &withZero),
      ROW(std::string("  a\0b", 5), "{0:-5t}", &withZero),
      ROW("[   ]", "[{0:w}]", 3),
      ROW("[   ]", "[{0:10w}]", 3),  // the argument is the count, not the width
      ROW("[]", "[{0:w}]", -2),
  };
  check(cases, std::size(cases));
}

TEST(GStringFormat, EscapesAndLiterals) {
  const Case cases[] = {
      ROW("{}", "{{}}", 0),
      ROW("a}b", "a}b", 0),  // a lone "}" writes itself
      ROW("{0:d}", "{{0:d}}", 0),
      ROW("x{5}y", "x{{{0:d}}}y", 5),
      ROW("no placeholders at all", "no placeholders at all", 0),
  };
  check(cases, std::size(cases));
}

TEST(GStringFormat, MalformedPlaceholdersEndTheOutput) {
  const Case cases[] = {
      ROW("ab", "ab{1:d}cd", 5),  // index past the arguments taken
      ROW("x", "x{y}z", 5),           ROW("x", "x{0d}z", 5),       ROW("x", "x{0:q}z", 5),
      ROW("x", "x{0:dz}y", 5),        ROW("x", "x{0:d", 5),        ROW("x", "x{", 5),
      ROW("5,", "{0:d},{2:d}", 5, 6), ROW("a", "{0:s}{0:d}", "a"),  // a text argument is never
                                                                    // reread as a number
  };
  check(cases, std::size(cases));
}

TEST(GStringFormat, ArgumentsAreReused) {
  const Case cases[] = {
      ROW("55", "{0:d}{0:d}", 5),
      ROW("255aff", "{0:d}{1:s}{0:x}", 255, "a"),
      ROW("-1 ffffffff", "{0:d} {0:ux}", -1),
      ROW("a b a", "{0:s} {1:s} {0:s}", "a", "b"),
      // More than eight arguments: the argument list grows.
      ROW("0123456789ab|0|b",
          "{0:d}{1:d}{2:d}{3:d}{4:d}{5:d}{6:d}{7:d}{8:d}{9:d}{10:x}{11:x}|{0:d}|{11:x}", 0, 1, 2, 3,
          4, 5, 6, 7, 8, 9, 10, 11),
  };
  check(cases, std::size(cases));
}

TEST(GStringFormat, AppendsToTheString) {
  GString s("pre ");
  EXPECT_EQ(s.appendf("{0:d} {1:s}", 1, "x"), &s);
  s.appendf("{0:.1f}", 2.25);
  EXPECT_EQ(text(&s), "pre 1 x2.3");
  std::unique_ptr<GString> f(GString::format("{0:s}/{1:t}", "a", &s));
  EXPECT_EQ(text(f.get()), "a/pre 1 x2.3");
}

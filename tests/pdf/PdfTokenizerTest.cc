/*
 * Runs short PDF fragments through the tokenizer and compares what comes out with a written list
 * of tokens. tokens() drains a tokenizer and describe() turns each object into text, so a single
 * vector comparison checks type, value, order and the closing end of data. The last two tests keep
 * the tokenizer at hand, because they also look at the stream it is reading and at its position
 * there.
 */
#include "pdf/PdfTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../stream/StreamTestUtil.h"
#include "util/GString.h"

using streamtest::memStream;

namespace {

// A token written as text: its type and value, e.g. "int 12", "real -0.5",
// "str (a(b)c)", "name /A", "cmd <<", "bool 1", "null", "error", "eof".
std::string describe(PdfObject &o) {
  switch (o.getType()) {
    case objInt:
      return "int " + std::to_string(o.getInt());
    case objReal: {
      char buf[64];
      // %g rounds to six significant digits, so 2147483648 is expected as 2.14748e+09 in the
      // tables below.
      snprintf(buf, sizeof buf, "real %g", o.getReal());
      return buf;
    }
    case objString:
      // The length is passed along, so a zero byte inside a string would not cut it short.
      return "str (" + std::string(o.getString()->getCString(), o.getString()->getLength()) + ")";
    case objName:
      return std::string("name /") + o.getName();
    case objCmd:
      return std::string("cmd ") + o.getCmd();
    case objBool:
      return "bool " + std::to_string(o.getBool());
    case objNull:
      return "null";
    case objError:
      return "error";
    case objEOF:
      return "eof";
    default:
      return "?";
  }
}

// Every token of the input up to the end of data.
std::vector<std::string> tokens(PdfTokenizer &tok) {
  std::vector<std::string> out;
  for (;;) {
    PdfObject o;
    tok.readToken(&o);
    out.push_back(describe(o));
    // The type is read before free() releases the object. The eof token is already in the list by
    // then, which is why each expected list ends with it.
    bool eof = o.isEOF();
    o.free();
    // The limit ends the loop, after 1001 tokens, should a tokenizer fail to reach the end of
    // data.
    if (eof || out.size() > 1000) break;
  }
  return out;
}

std::vector<std::string> tokens(const std::string &input) {
  PdfTokenizer tok(nullptr, memStream(input));
  return tokens(tok);
}

using V = std::vector<std::string>;

}  // namespace

// A plus sign does not start a number, so +5 is a keyword. A minus inside a number is skipped
// (3.-5 is 3.5), a lone minus is 0, and a second point starts a new number: 1.5.5 gives 1.5 and
// 0.5.
TEST(PdfTokenizerTest, Numbers) {
  struct Case {
    const char *in;
    V out;
  } cases[] = {
      {"12 -7 +5", {"int 12", "int -7", "cmd +5", "eof"}},
      {"-.5 3.-5 .25 4.", {"real -0.5", "real 3.5", "real 0.25", "real 4", "eof"}},
      {"- 1.5.5", {"int 0", "real 1.5", "real 0.5", "eof"}},
      {"2147483647 -2147483648", {"int 2147483647", "int -2147483648", "eof"}},
      // Integers past 32 bits become reals, never wrapped negatives.
      {"2147483648 -2147483649 99999999999",
       {"real 2.14748e+09", "real -2.14748e+09", "real 1e+11", "eof"}},
      {"123456789012345678901234567890", {"real 1.23457e+29", "eof"}},
  };
  for (const Case &c : cases) EXPECT_EQ(tokens(c.in), c.out) << c.in;
}

// An octal escape takes at most three digits, so \1010 is the letter A followed by the digit 0.
// Octal 501 is 0x141, whose low byte 0x41 is A. A hex string with an odd digit count is filled up
// with 0: the final 4 becomes 0x40, which is @.
TEST(PdfTokenizerTest, Strings) {
  struct Case {
    std::string in;
    V out;
  } cases[] = {
      {"(a(b)c)", {"str (a(b)c)", "eof"}},
      {"(abc", {"str (abc)", "eof"}},
      {"(a\\\nb\\\r\nc)", {"str (abc)", "eof"}},
      {"(\\101\\1010\\q\\(\\)\\\\)", {"str (AA0q()\\)", "eof"}},
      {"(\\n\\r\\t\\b\\f)", {"str (\n\r\t\b\f)", "eof"}},
      {"(\\501)", {"str (A)", "eof"}},  // octal keeps its low 8 bits
      {"<41 42\n4>", {"str (AB@)", "eof"}},
      {"<4G>", {"str (@)", "eof"}},
      {"<>", {"str ()", "eof"}},
      {"(" + std::string(300, 'x') + ")", {"str (" + std::string(300, 'x') + ")", "eof"}},
  };
  for (const Case &c : cases) EXPECT_EQ(tokens(c.in), c.out) << c.in;
}

TEST(PdfTokenizerTest, NamesKeywordsAndDelimiters) {
  struct Case {
    std::string in;
    V out;
  } cases[] = {
      {"/A#42 /A#4Z /A#ZZ /", {"name /AB", "name /A@", "name /A#ZZ", "name /", "eof"}},
      {"/a/b[/c]", {"name /a", "name /b", "cmd [", "name /c", "cmd ]", "eof"}},
      {"true false null True", {"bool 1", "bool 0", "null", "cmd True", "eof"}},
      {"<</K 1>>", {"cmd <<", "name /K", "int 1", "cmd >>", "eof"}},
      {") x > { }", {"error", "cmd x", "error", "error", "error", "eof"}},
      {"", {"eof"}},
      {" \t\r\n\f% only a comment", {"eof"}},
      {"1%c\r2%d\n3", {"int 1", "int 2", "int 3", "eof"}},
      {std::string("a\0b", 3), {"cmd a", "cmd b", "eof"}},  // NUL is white space
  };
  for (const Case &c : cases) EXPECT_EQ(tokens(c.in), c.out) << c.in;

  // A name of 200 bytes keeps its first 127; byte 128 is lost and the rest
  // comes back as a keyword.
  std::string longName(200, 'n');
  V t = tokens("/" + longName);
  // Name, keyword and eof. The check is fatal because the lines below index the vector. The
  // keyword has 200 - 127 - 1 = 72 bytes.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], "name /" + std::string(127, 'n'));
  EXPECT_EQ(t[1], "cmd " + std::string(72, 'n'));
}

TEST(PdfTokenizerTest, ContentArrayReadsAsOneText) {
  // Names, numbers and keywords end at a stream's end; comments and strings
  // run on into the next stream.
  PdfObject arr, s;
  arr.initArray(static_cast<CrossRefTable *>(nullptr));
  for (const char *part : {"/Na", "me 1", "2 (str", "ing) %comm", "ent\n5"}) {
    arr.arrayAdd(s.initStream(memStream(part)));
  }
  {
    // The tokenizer is given the address of arr, so this block ends its life before arr is freed.
    PdfTokenizer tok(nullptr, &arr);
    EXPECT_EQ(tokens(tok),
              (V{"name /Na", "cmd me", "int 1", "int 2", "str (string)", "int 5", "eof"}));
    PdfObject o;
    // Reading past the end gives eof again, and by then no current stream is left.
    EXPECT_TRUE(tok.readToken(&o)->isEOF());
    EXPECT_EQ(tok.getStream(), nullptr);
  }
  arr.free();
}

TEST(PdfTokenizerTest, SkipToNextLineAndWhitespace) {
  PdfTokenizer tok(nullptr, memStream("stream\r\nabc\rdef\n"));
  PdfObject o;
  EXPECT_TRUE(tok.readToken(&o)->isCmd("stream"));
  o.free();
  tok.skipToNextLine();
  // CR LF counts as one line end; if just the CR were skipped, the LF would come back here.
  EXPECT_EQ(tok.getChar(), 'a');
  tok.skipToNextLine();
  EXPECT_EQ(tok.lookChar(), 'd');
  // 6 bytes of keyword, 2 of CR LF, 3 of abc and 1 of CR make 12; lookChar() has not consumed the
  // d.
  EXPECT_EQ(tok.getStream()->getPosition(), 12u);
  for (int c : {0, 9, 10, 12, 13, 32}) EXPECT_TRUE(PdfTokenizer::isWhitespace(c)) << c;
  // -1 and 256 lie outside the byte range and still have to be answered with false. 11, the
  // vertical tab, is not PDF white space.
  for (int c : {-1, 11, 0x61, 0x80, 256}) EXPECT_FALSE(PdfTokenizer::isWhitespace(c)) << c;
}

#include "pdf/PdfParser.h"

#include <gtest/gtest.h>

#include <string>

#include "../stream/StreamTestUtil.h"
#include "pdf/PdfTokenizer.h"
#include "util/GMem.h"
#include "util/GString.h"
#include "util/MD5.h"

using streamtest::memStream;
using streamtest::readAll;

namespace {

// A parser over the bytes of input, which must outlive it.
struct Parse {
  explicit Parse(const std::string &input, bool allowStreams = true)
      : data(input),
        mem(new MemStream(data.data(), 0, static_cast<uint32_t>(data.size()),
                          PdfObject().initNull())),
        parser(nullptr, new PdfTokenizer(nullptr, mem), allowStreams) {}
  PdfObject next() {
    PdfObject o;
    parser.readObject(&o);
    return o;
  }
  std::string data;
  MemStream *mem;  // owned by the tokenizer
  PdfParser parser;
};

// The depth of nested single-element arrays or dictionaries: [[[ ]]] is 3.
int nesting(PdfObject *o) {
  int depth = 0;
  PdfObject cur, next;
  o->copy(&cur);
  while (cur.isArray() || cur.isDict()) {
    ++depth;
    if (cur.isArray()) {
      if (cur.arrayGetLength() == 0) break;
      cur.arrayGetNF(0, &next);
    } else {
      if (cur.dictGetLength() == 0) break;
      cur.getDict()->getValNF(0, &next);
    }
    cur.free();
    cur = next;
  }
  cur.free();
  return depth;
}

// That many nested arrays around a 1 parse to their full depth.
void expectFullNesting(int levels) {
  std::string in(levels, '[');
  in += "1" + std::string(levels, ']');
  Parse p(in);
  PdfObject o = p.next();
  EXPECT_EQ(nesting(&o), levels);
  o.free();
}

}  // namespace

TEST(PdfParserTest, ReferencesAndIntegers) {
  Parse p("12 0 R 12 R [1 2 R] 7");
  PdfObject o = p.next();
  ASSERT_TRUE(o.isRef());
  EXPECT_EQ(o.getRefNum(), 12);
  EXPECT_EQ(o.getRefGen(), 0);
  o = p.next();
  EXPECT_EQ(o.getInt(), 12);
  o = p.next();
  EXPECT_TRUE(o.isCmd("R"));
  o.free();
  o = p.next();
  ASSERT_TRUE(o.isArray());
  ASSERT_EQ(o.arrayGetLength(), 1);
  PdfObject e;
  EXPECT_TRUE(o.arrayGetNF(0, &e)->isRef());
  EXPECT_EQ(e.getRefNum(), 1);
  e.free();
  o.free();
  o = p.next();
  EXPECT_EQ(o.getInt(), 7);
  o = p.next();
  EXPECT_TRUE(o.isEOF());
}

TEST(PdfParserTest, DictionaryRepairs) {
  // A key without a value takes the next token, even ">>"; 5 in key
  // position is skipped; the dictionary runs to the end of data.
  Parse p("<< /A 1 /B >> 5");
  PdfObject o = p.next();
  ASSERT_TRUE(o.isDict());
  EXPECT_EQ(o.dictGetLength(), 2);
  PdfObject v;
  EXPECT_EQ(o.dictLookup("A", &v)->getInt(), 1);
  EXPECT_TRUE(o.dictLookup("B", &v)->isCmd(">>"));
  v.free();
  o.free();
  EXPECT_TRUE(p.next().isEOF());

  // Missing closers end the containers at the end of data.
  Parse q("[[<< /K (v)");
  o = q.next();
  EXPECT_EQ(nesting(&o), 3);
  o.free();
}

TEST(PdfParserTest, NestingStopsAtThirtyTwoLevels) {
  for (const char *open : {"[", "<< /K "}) {
    std::string in, close = open[0] == '[' ? "]" : ">>";
    for (int i = 0; i < 40; ++i) in += open;
    in += "1";
    for (int i = 0; i < 40; ++i) in += close;
    Parse p(in);
    PdfObject o = p.next();
    EXPECT_EQ(nesting(&o), 32) << open;
    o.free();
  }
  // The counter is back at zero afterwards: 31 levels nest fully.
  expectFullNesting(31);
}

namespace {

// Throws GMemException once its bytes are used up, as an allocation deep in
// a parse would.
class ThrowingStream : public MemStream {
 public:
  explicit ThrowingStream(const std::string &s)
      : MemStream(s.data(), 0, static_cast<uint32_t>(s.size()), PdfObject().initNull()) {}
  int readByte() override {
    int c = MemStream::readByte();
    if (c < 0) throw GMemException();
    return c;
  }
  int peekByte() override {
    int c = MemStream::peekByte();
    if (c < 0) throw GMemException();
    return c;
  }
};

}  // namespace

TEST(PdfParserTest, DepthIsReleasedWhenAnExceptionPasses) {
  static const std::string deep(20, '[');
  for (int i = 0; i < 3; ++i) {
    EXPECT_THROW(
        {
          PdfParser parser(nullptr, new PdfTokenizer(nullptr, new ThrowingStream(deep)), true);
          PdfObject o;
          parser.readObject(&o);
        },
        GMemException);
  }
  expectFullNesting(31);
}

TEST(PdfParserTest, StreamObjects) {
  struct Case {
    std::string in;
    std::string data;  // what the stream reads; "ERROR" for an error object
  } cases[] = {
      {"<< /Length 5 >>\nstream\nHello\nendstream 9", "Hello"},
      {"<< /Length 5 >> stream\r\nHello\r\nendstream", "Hello"},
      {"<< /Length 0 >>\nstream\n\nendstream", ""},
      {"<< /Length -4 >>\nstream\nendstream", ""},
      {"<< /Length -4 >>\nstream\nHello\nendstream", "Hello\nendstream"},
      // Too short: the data run on past "endstream" up to 5000 bytes more.
      {"<< /Length 2 >>\nstream\nHello\nendstream", "Hello\nendstream"},
      // Far too long: clamped to the end of the stored data.
      {"<< /Length 2000000000 >>\nstream\nHello", "Hello"},
      // No integer /Length: the data end at the line before "endstream".
      {"<< /Length 99999999999 >>\nstream\nHello\nendstream", "Hello"},
      {"<< >>\nstream\nHello\nendstream", "Hello"},
      {"<< /Length 3 0 R >>\nstream\nHello\nendstream", "Hello"},  // no table to resolve it
      {"<< /Length (5) >>\nstream\r\nHel\rlo\r\nendstream", "Hel\rlo"},
      {"<< /Length 4.5 >>\nstream\nab\rendstream", "ab"},
      {"<< >>\nstream\nHello\nendstrea", "Hello\nendstrea"},  // none: the rest
      {"<< /Length 7 /Filter /AHx >>\nstream\n48 65 6c>\nendstream", "Hel"},
  };
  for (const Case &c : cases) {
    Parse p(c.in);
    PdfObject o = p.next();
    if (c.data == "ERROR") {
      EXPECT_TRUE(o.isError()) << c.in;
    } else {
      ASSERT_TRUE(o.isStream()) << c.in;
      EXPECT_EQ(readAll(o.getStream()), c.data) << c.in;
      EXPECT_NE(o.getStream()->getDictionary(), nullptr);
    }
    o.free();
  }
  // The object after a well-formed stream, or one without /Length, is read
  // next.
  for (const char *in :
       {"<< /Length 5 >>\nstream\nHello\nendstream 9", "<< >>\nstream\nHello\nendstream 9"}) {
    Parse p(in);
    PdfObject first = p.next();
    first.free();
    PdfObject next = p.next();
    EXPECT_EQ(next.getInt(), 9) << in;
    next.free();
  }
  PdfObject o;
  // Without streams allowed, "stream" is a command like any other.
  Parse q("<< /Length 5 >> stream", false);
  o = q.next();
  EXPECT_TRUE(o.isDict());
  o.free();
  o = q.next();
  EXPECT_TRUE(o.isCmd("stream"));
  o.free();
}

TEST(PdfParserTest, InlineImageData) {
  Parse p("BI /W 2 ID \x01\x02 EI Q");
  const char *expect[] = {"BI", nullptr, nullptr, "ID"};
  for (const char *cmd : expect) {
    PdfObject o = p.next();
    if (cmd) {
      EXPECT_TRUE(o.isCmd(cmd));
    }
    o.free();
  }
  // The data follow the one white-space byte after ID.
  Stream *s = p.parser.getStream();
  EXPECT_EQ(s->getChar(), 1);
  EXPECT_EQ(s->getChar(), 2);
  PdfObject o = p.next();
  EXPECT_TRUE(o.isCmd("EI"));
  o.free();
  o = p.next();
  EXPECT_TRUE(o.isCmd("Q"));
  o.free();
}

namespace {

std::string rc4(const unsigned char *key, int keyLen, const std::string &in) {
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % keyLen]) & 255;
    std::swap(s[i], s[j]);
  }
  std::string out;
  int x = 0, y = 0;
  for (char c : in) {
    x = (x + 1) & 255;
    y = (y + s[x]) & 255;
    std::swap(s[x], s[y]);
    out += static_cast<char>(c ^ s[(s[x] + s[y]) & 255]);
  }
  return out;
}

std::string hex(const std::string &s) {
  static const char d[] = "0123456789abcdef";
  std::string out = "<";
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out + ">";
}

}  // namespace

TEST(PdfParserTest, EncryptedStringsAndStreams) {
  const unsigned char fileKey[5] = {1, 2, 3, 4, 5};
  const int num = 7, gen = 2;
  unsigned char buf[10] = {1, 2, 3, 4, 5, num, 0, 0, gen, 0};
  unsigned char objKey[16];
  md5Digest(buf, sizeof buf, objKey);
  std::string secret = rc4(objKey, 10, "secret");
  std::string body = rc4(objKey, 10, "stream data");
  std::string in = "[" + hex(secret) + " << /S " + hex(secret) + " >>] << /Length " +
                   std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream";
  Parse p(in);
  PdfObject o, e, v;
  p.parser.readObject(&o, fileKey, encryptRC4, 5, num, gen);
  ASSERT_TRUE(o.isArray());
  EXPECT_STREQ(o.arrayGetNF(0, &e)->getString()->getCString(), "secret");
  e.free();
  o.arrayGetNF(1, &e);
  EXPECT_STREQ(e.dictLookup("S", &v)->getString()->getCString(), "secret");
  v.free();
  e.free();
  o.free();
  p.parser.readObject(&o, fileKey, encryptRC4, 5, num, gen);
  ASSERT_TRUE(o.isStream());
  EXPECT_EQ(readAll(o.getStream()), "stream data");
  o.free();

  // Without a key (objects inside an object stream) nothing is decrypted.
  Parse q(hex(secret));
  o = q.next();
  EXPECT_EQ(std::string(o.getString()->getCString(), o.getString()->getLength()), secret);
  o.free();
}

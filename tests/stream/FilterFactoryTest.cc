/*
 * Builds stream dictionaries in memory, lets addDecodeFilters wrap a memory stream in the decoders
 * they name, and checks the resulting chain by its kinds, its decoded bytes and its PostScript
 * text. Filters are applied in array order, so the first one reads the raw data and the last one
 * is the outermost stream, which is the one returned. The tests also cover abbreviated names,
 * parameters of the wrong type, unknown filters and the cap on the chain length.
 */
#include "stream/FilterFactory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <memory>

#include "StreamTestUtil.h"
#include "support/Fixtures.h"
#include "util/GMem.h"
#include "util/GString.h"

using streamtest::memStream;
using streamtest::readAll;

namespace {

std::string zlibCompress(const std::string &data) {
  // compressBound gives the worst case size; compress2 then stores the real length in n, to which
  // the string is cut.
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef *>(&out[0]), &n, reinterpret_cast<const Bytef *>(data.data()),
            data.size(), 6);
  out.resize(n);
  return out;
}

std::string hexEncode(const std::string &data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : data) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  // '>' is the end-of-data mark of ASCIIHex.
  return out + ">";
}

// A stream dictionary built entry by entry.
class Dict {
 public:
  // The null cross-reference table is enough because the entries are direct objects, with no
  // references to look up.
  Dict() { obj_.initDict(static_cast<CrossRefTable *>(nullptr)); }
  ~Dict() { obj_.free(); }
  // The adders return the dictionary itself so that calls can be chained.
  Dict &name(const char *key, const char *value) {
    PdfObject v;
    obj_.dictAdd(gCopyString(key), v.initName(value));
    return *this;
  }
  Dict &integer(const char *key, int value) {
    PdfObject v;
    obj_.dictAdd(gCopyString(key), v.initInt(value));
    return *this;
  }
  Dict &boolean(const char *key, bool value) {
    PdfObject v;
    obj_.dictAdd(gCopyString(key), v.initBool(value));
    return *this;
  }
  Dict &real(const char *key, double value) {
    PdfObject v;
    obj_.dictAdd(gCopyString(key), v.initReal(value));
    return *this;
  }
  // Takes over value.
  Dict &object(const char *key, PdfObject *value) {
    obj_.dictAdd(gCopyString(key), value);
    return *this;
  }
  PdfObject *get() { return &obj_; }
  // A copy of the dictionary as an object of its own.
  PdfObject copy() {
    // The result can be handed to object() of another Dict, while this one still frees its own in
    // the destructor.
    PdfObject o;
    obj_.copy(&o);
    return o;
  }

 private:
  PdfObject obj_;
};

PdfObject nameArray(std::initializer_list<const char *> names) {
  PdfObject a, v;
  a.initArray(static_cast<CrossRefTable *>(nullptr));
  // A null entry becomes the integer 7, which gives an array element that is not a name.
  for (const char *n : names) a.arrayAdd(n ? v.initName(n) : v.initInt(7));
  return a;
}

std::unique_ptr<Stream> build(const std::string &data, Dict &dict) {
  return std::unique_ptr<Stream>(addDecodeFilters(memStream(data), dict.get()));
}

}  // namespace

TEST(FilterFactoryTest, ArrayWithParameterArray) {
  // /Filter [/AHx /Fl] /DecodeParms [null << /Predictor 12 /Columns 4 >>]
  std::string rows = {0, 1, 2, 3, 4, 2, 1, 1, 1, 1};
  // Each row is a tag byte and four data bytes. Tag 0 leaves 1 2 3 4 as it is; tag 2 adds the row
  // above, so 1 1 1 1 becomes 2 3 4 5.
  std::string data = hexEncode(zlibCompress(rows));
  Dict parms;
  parms.integer("Predictor", 12).integer("Columns", 4);
  PdfObject parmsArray, v;
  parmsArray.initArray(static_cast<CrossRefTable *>(nullptr));
  // Parameters are matched to filters by index: the null belongs to AHx and the dictionary after
  // it to Fl.
  parmsArray.arrayAdd(v.initNull());
  PdfObject p = parms.copy();
  parmsArray.arrayAdd(&p);
  PdfObject filters = nameArray({"AHx", "Fl"});
  Dict dict;
  dict.object("Filter", &filters).object("DecodeParms", &parmsArray);
  auto s = build(data, dict);
  EXPECT_EQ(s->getKind(), strFlate);
  // The last filter in the array is on the outside, and its source is the one before it.
  EXPECT_EQ(s->getNextStream()->getKind(), strASCIIHex);
  EXPECT_EQ(readAll(s.get()), std::string({1, 2, 3, 4, 2, 3, 4, 5}));
  EXPECT_FALSE(s->isBinary(true));  // the stored bytes are hex text

  // A single parameter dictionary beside a filter array is not used.
  PdfObject filters2 = nameArray({"AHx", "Fl"});
  PdfObject p2 = parms.copy();
  Dict dict2;
  // F and DP are the short forms of Filter and DecodeParms.
  dict2.object("F", &filters2).object("DP", &p2);
  auto s2 = build(data, dict2);
  // With no predictor applied, the tag bytes 0 and 2 stay in the output.
  EXPECT_EQ(readAll(s2.get()), rows);
}

TEST(FilterFactoryTest, NamesAndAbbreviations) {
  std::string text = "Hello, filters";
  // In the run-length data, the length byte 13 announces the 14 literal bytes of text, and 0x80
  // marks the end of the data.
  struct Case {
    const char *name;
    std::string data;
    StreamKind kind;
  } cases[] = {
      {"ASCIIHexDecode", hexEncode(text), strASCIIHex},
      {"AHx", hexEncode(text), strASCIIHex},
      {"ASCII85Decode", "87cURD_*#CBl%m&EcV~>", strASCII85},
      {"A85", "87cURD_*#CBl%m&EcV~>", strASCII85},
      {"FlateDecode", zlibCompress(text), strFlate},
      {"Fl", zlibCompress(text), strFlate},
      {"RunLengthDecode", std::string(1, 13) + text + "\x80", strRunLength},
      {"RL", std::string(1, 13) + text + "\x80", strRunLength},
  };
  for (const Case &c : cases) {
    Dict dict;
    dict.name("Filter", c.name);
    auto s = build(c.data, dict);
    EXPECT_EQ(s->getKind(), c.kind) << c.name;
    EXPECT_EQ(readAll(s.get()), text) << c.name;
  }
}

TEST(FilterFactoryTest, FaxAndDCTParameters) {
  // The decoders have no accessors for their parameters here, so the tests read them from the
  // PostScript text. The caller owns the returned string, and null means that the filter has no
  // such form.
  auto psFilter = [](Stream *s) {
    std::unique_ptr<GString> ps(s->getPostScriptFilter(2, ""));
    return std::string(ps ? ps->getCString() : "(null)");
  };
  // Without parameters: K 0, Columns 1728, EndOfBlock true.
  Dict plain;
  plain.name("Filter", "CCITTFaxDecode");
  auto fax = build("", plain);
  EXPECT_EQ(fax->getKind(), strCCITTFax);
  // K and EndOfBlock are left out of the text because they have their default values; Columns is
  // written even so.
  EXPECT_EQ(psFilter(fax.get()), "<< /Columns 1728 >> /CCITTFaxDecode filter\n");
  // Every parameter; a Columns given as a real number is ignored.
  Dict parms;
  parms.integer("K", -1).boolean("EndOfLine", true).boolean("EncodedByteAlign", true);
  parms.real("Columns", 8.0).integer("Rows", 2).boolean("EndOfBlock", false);
  parms.boolean("BlackIs1", true);
  PdfObject p = parms.copy();
  Dict all;
  all.name("Filter", "CCF").object("DecodeParms", &p);
  fax = build("", all);
  EXPECT_EQ(psFilter(fax.get()),
            "<< /K -1 /EndOfLine true /EncodedByteAlign true /Columns 1728 /Rows 2 "
            "/EndOfBlock false /BlackIs1 true >> /CCITTFaxDecode filter\n");
  // A Group 4 white row of 8 pixels, black as 1.
  Dict small;
  small.integer("K", -1).integer("Columns", 8).boolean("BlackIs1", true);
  PdfObject q = small.copy();
  Dict g4;
  g4.name("Filter", "CCF").object("DP", &q);
  // The first bit of 0x80 is the one-bit vertical code for "no change from the line above". The
  // line above the first row counts as all white, so the whole row is white, and with BlackIs1
  // white pixels are 0 bits.
  EXPECT_EQ(readAll(build("\x80", g4).get()), std::string(1, '\0'));

  // ColorTransform reaches the decoder: 0 keeps the YCbCr samples.
  std::string jpeg = readFile(fixture("dct/b420.jpg"));
  ASSERT_FALSE(jpeg.empty());
  Dict dct;
  dct.name("Filter", "DCTDecode");
  auto rgb = build(jpeg, dct);
  EXPECT_EQ(rgb->getKind(), strDCT);
  Dict keep;
  keep.integer("ColorTransform", 0);
  PdfObject k = keep.copy();
  Dict dct0;
  dct0.name("Filter", "DCT").object("DecodeParms", &k);
  std::string a = readAll(rgb.get()), b = readAll(build(jpeg, dct0).get());
  // 37 by 29 pixels of three bytes. The colour transform changes sample values but not their
  // number, so both sizes agree and only the contents differ.
  EXPECT_EQ(a.size(), 37u * 29 * 3);
  EXPECT_EQ(b.size(), a.size());
  EXPECT_NE(a, b);
}

TEST(FilterFactoryTest, UnknownAndNotYetDecodedFiltersReadAsEmpty) {
  // Names are matched with regard to case, so "flatedecode" and "ccf" are as unknown as "Foo".
  for (const char *name : {"Foo", "flatedecode", "ccf", "JPXDecode"}) {
    Dict dict;
    dict.name("Filter", name);
    auto s = build("some bytes", dict);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readAll(s.get()), "") << name;
    EXPECT_EQ(s->getPostScriptFilter(3, ""), nullptr);
  }
  // An array element that is not a name.
  PdfObject filters = nameArray({"AHx", nullptr});
  Dict dict;
  dict.object("Filter", &filters);
  auto s = build("41>", dict);
  // AHx alone would give "A", but the bad element after it makes the whole chain read as empty.
  EXPECT_EQ(readAll(s.get()), "");
  // No filter at all, or a filter of another type: the stream as it is.
  Dict none;
  none.integer("Filter", 3);
  Stream *base = memStream("raw");
  std::unique_ptr<Stream> same(addDecodeFilters(base, none.get()));
  // The very same object comes back with no wrapper, so it has a single owner, the unique_ptr.
  EXPECT_EQ(same.get(), base);
}

TEST(FilterFactoryTest, LongChainsAreCapped) {
  // 10^5 filters must not nest 10^5 deep: the chain stops at the cap and
  // ends in an EOFStream.
  PdfObject filters, v;
  filters.initArray(static_cast<CrossRefTable *>(nullptr));
  for (int i = 0; i < 100000; ++i) filters.arrayAdd(v.initName("AHx"));
  Dict dict;
  dict.object("Filter", &filters);
  auto s = build("4142>", dict);
  int depth = 0;
  // Follows the sources from the outermost stream down to the base, which has no next stream.
  for (Stream *t = s.get(); t; t = t->getNextStream()) ++depth;
  EXPECT_EQ(depth, kMaxFilterChain + 2);  // the filters, the EOFStream, the base
  EXPECT_EQ(readAll(s.get()), "");

  // Exactly the cap still decodes.
  std::string data = "41>";
  // "41>" is already one layer, so the loop adds the remaining kMaxFilterChain - 1. Each layer
  // doubles the length and adds one (3, 7, 15 and so on), so this test is only practical while the
  // cap is small.
  for (int i = 1; i < kMaxFilterChain; ++i) data = hexEncode(data.substr(0, data.size()));
  PdfObject capped;
  capped.initArray(static_cast<CrossRefTable *>(nullptr));
  for (int i = 0; i < kMaxFilterChain; ++i) capped.arrayAdd(v.initName("AHx"));
  Dict dict2;
  dict2.object("Filter", &capped);
  auto s2 = build(data, dict2);
  EXPECT_EQ(readAll(s2.get()), "A");
}

TEST(FilterFactoryTest, ParametersOfTheWrongTypeKeepTheirDefaults) {
  // With the predictor active, the leading 2 would be taken as a row tag and only 1 2 3 would come
  // out, so the unchanged four bytes show that it is off.
  std::string rows = {2, 1, 2, 3};
  Dict parms;
  PdfObject real;
  parms.object("Predictor", real.initReal(12.0)).integer("Columns", 3);
  PdfObject p = parms.copy();
  Dict dict;
  dict.name("Filter", "FlateDecode").object("DecodeParms", &p);
  auto s = build(zlibCompress(rows), dict);
  EXPECT_EQ(readAll(s.get()), rows);  // Predictor 12.0 is ignored: no predictor
}

TEST(FilterFactoryTest, PostScriptFiltersAndBinaryFlags) {
  PdfObject filters = nameArray({"AHx", "Fl"});
  Dict dict;
  dict.object("Filter", &filters);
  auto s = build("", dict);
  // The text lists the filters in decoding order, innermost first, with the indent before each
  // line.
  GString *ps = s->getPostScriptFilter(3, "  ");
  ASSERT_NE(ps, nullptr);
  EXPECT_STREQ(ps->getCString(), "  /ASCIIHexDecode filter\n  << >> /FlateDecode filter\n");
  delete ps;
  // One filter without a form at this level makes the result null for the whole chain, although
  // ASCIIHex could be written.
  EXPECT_EQ(s->getPostScriptFilter(2, ""), nullptr);  // Flate needs level 3

  Dict flate;
  flate.name("Filter", "FlateDecode");
  auto f = build("", flate);
  // The argument is what the stream above reports. Flate data is binary even when that is false,
  // while ASCII85 below is text even when it is true.
  EXPECT_TRUE(f->isBinary(false));
  Dict rl;
  rl.name("Filter", "RunLengthDecode");
  auto r = build("", rl);
  ps = r->getPostScriptFilter(2, "");
  ASSERT_NE(ps, nullptr);
  EXPECT_STREQ(ps->getCString(), "/RunLengthDecode filter\n");
  delete ps;
  EXPECT_EQ(r->getPostScriptFilter(1, ""), nullptr);
  Dict a85;
  a85.name("Filter", "A85");
  auto a = build("", a85);
  EXPECT_FALSE(a->isBinary(true));
}

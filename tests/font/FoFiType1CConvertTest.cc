// Type 2 to Type 1 charstring conversion, eexec encryption and the Type 1,
// CIDFontType 0 and Type 0 writers of FoFiType1C.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "font/FoFiType1C.h"
#include "support/FontRenderCheck.h"
#include "support/HexText.h"
#include "util/GString.h"
#include "FontTestSupport.h"

using namespace fonttest;
using fontcheck::appendOutput;

namespace {

// Test failures print these strings, so bytes are shown as hex. The length comes from size(),
// which keeps zero bytes inside a charstring or number from cutting the text short.
std::string hexOf(const std::string &s) {
  return hextest::hex(reinterpret_cast<const unsigned char *>(s.data()), s.size());
}

// Type 1 charstring numbers, for the expected results.
std::string t1(int v) {
  // These ranges mirror the Type 1 number forms. 108 gives 247 0, 1131 gives 250 255 since 1023 is
  // 3 * 256 + 255, and -1131 gives 254 255.
  if (v >= -107 && v <= 107) return u8(v + 139);
  if (v >= 108 && v <= 1131) return u8(((v - 108) >> 8) + 247) + u8((v - 108) & 0xff);
  if (v >= -1131 && v <= -108) return u8(((-108 - v) >> 8) + 251) + u8((-108 - v) & 0xff);
  // In a Type 1 charstring, 255 introduces a 32-bit integer. In a Type 2 charstring the same byte
  // introduces a 16.16 fixed number, so t1 and t2 must not be swapped for values outside -1131 to
  // 1131.
  return u8(255) + be32(static_cast<uint32_t>(v));
}
std::string t1s(std::initializer_list<int> vs) {
  std::string s;
  for (int v : vs) s += t1(v);
  return s;
}

// Type 2 charstring numbers (the DICT integer forms plus 28).
std::string t2(int v) {
  return cffInt(v);
}
std::string t2s(std::initializer_list<int> vs) {
  std::string s;
  for (int v : vs) s += t2(v);
  return s;
}

// Undoes the charstring encryption and drops the four prefix bytes.
std::string decryptCharstring(const std::string &s) {
  // 4330 is the starting key the Type 1 format fixes for charstrings. The eexec section uses 55665
  // with the same update step.
  uint16_t r = 4330;
  std::string plain;
  for (unsigned char c : s) {
    plain += static_cast<char>(c ^ (r >> 8));
    // The key is fed by the cipher byte c, not by the decrypted one. The cast to uint32_t matters:
    // the product can reach about 3.4 billion, which overflows a signed int but fits 32 unsigned
    // bits. The outer cast keeps the low 16 bits as the next key.
    r = static_cast<uint16_t>((c + static_cast<uint32_t>(r)) * 52845u + 22719u);
  }
  // Text shorter than the prefix gives an empty string, so a conversion that wrote nothing shows
  // up as a mismatch and substr never throws.
  return plain.size() >= 4 ? plain.substr(4) : std::string();
}

// Undoes the eexec encryption of hex or binary text and drops the four
// prefix bytes.
std::string decryptEexec(const std::string &s, bool hex) {
  std::string bytes;
  if (hex) {
    std::string digits;
    for (char c : s) {
      // Line feeds between the hex lines are skipped here, so a caller can pass a whole section
      // including the break before the zero lines.
      if (isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    // Digits are taken in pairs, and the bound i + 1 leaves out an unpaired last digit.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
  } else {
    bytes = s;
  }
  uint16_t r = 55665;
  std::string plain;
  for (unsigned char c : bytes) {
    plain += static_cast<char>(c ^ (r >> 8));
    r = static_cast<uint16_t>((c + static_cast<uint32_t>(r)) * 52845u + 22719u);
  }
  return plain.size() >= 4 ? plain.substr(4) : std::string();
}

// The eexec part of a written Type 1 font, decrypted: from after
// "currentfile eexec\n" to the zero lines.
std::string privatePart(const std::string &font, bool hex) {
  // Both markers have to be present. The second is a full line of 64 zeros, the first line of the
  // trailer after the encrypted section.
  size_t start = font.find("currentfile eexec\n");
  size_t end = font.find("0000000000000000000000000000000000000000000000000000000000000000");
  if (start == std::string::npos || end == std::string::npos) return std::string();
  // 18 is the length of "currentfile eexec\n", so the slice begins at the first encrypted
  // character.
  start += 18;
  return decryptEexec(font.substr(start, end - start), hex);
}

// A name-keyed font with the given charstrings, private DICT (before its
// Subrs operator) and local subroutines.
std::string fontWith(const std::vector<std::string> &charstrings, std::string privateDict = "",
                     const std::vector<std::string> &subrs = {}, std::string extraTop = "",
                     std::vector<std::string> strings = {}, std::string charsetBlob = "") {
  CffFont f;
  f.strings = std::move(strings);
  // Each block is placed in the body first, and the offset this yields goes into the top DICT
  // string d, which the lambda returns. Offsets are written with cffInt5, whose operand is five
  // bytes long whatever the value, so a DICT's length doesn't depend on where its blocks land.
  f.top = [=](int base, std::string &body) {
    std::string d = extraTop;
    d += cffInt5(cffPlace(base, body, cffIndex(charstrings))) + cffOp(17);
    if (!charsetBlob.empty()) d += cffInt5(cffPlace(base, body, charsetBlob)) + cffOp(15);
    std::string p = privateDict;
    // The Subrs offset counts from the start of the private DICT. The operand takes five bytes and
    // the operator one, so size + 6 is the finished DICT's own length: with 10 bytes before it,
    // the offset is 16 and the DICT ends at 16.
    if (!subrs.empty()) p += cffInt5(static_cast<int>(p.size()) + 6) + cffOp(19);
    int off = cffPlace(base, body, p);
    // The subroutines must be placed directly after the private DICT, with nothing between,
    // because the offset written above points at the first byte past it.
    if (!subrs.empty()) cffPlace(base, body, cffIndex(subrs));
    // The Private operator takes the size first and then the offset. The size includes the Subrs
    // entry if one was added.
    d += cffInt5(static_cast<int>(p.size())) + cffInt5(off) + cffOp(18);
    return d;
  };
  return f.build();
}

// The Type 1 charstring of glyph 0, decrypted.
std::string convertGlyph0(const std::string &font) {
  // The failure texts returned here and below are no charstring a case expects, so a font that
  // can't be read fails the comparison and names the step that failed.
  auto ff = parseCopy<FoFiType1C>(font);
  if (!ff) return "parse failed";
  // Glyph 0's charstring starts after the CharStrings INDEX header.
  bool ok = true;
  CffIndex idx;
  ff->readIndexHeader(ff->getTopDict().charStringsOffset, idx, ok);
  CffIndexEntry entry;
  ff->readIndexEntry(idx, 0, entry, ok);
  // An all-zero index stands for a font without local subroutines. It is filled in only when the
  // private DICT has a Subrs offset.
  CffIndex subrs{0, 0, 0, 0, 0};
  const CffPrivateDict &pDict = ff->getPrivateDict(0);
  if (pDict.subrsOffset) ff->readIndexHeader(pDict.subrsOffset, subrs, ok);
  if (!ok) return "read failed";
  GString out;
  ff->convertCharstring(entry.pos, entry.length, &out, subrs, pDict, true);
  // The converted charstring comes out encrypted, so it is decrypted before it is compared. The
  // explicit length keeps zero bytes.
  return decryptCharstring(std::string(out.getCString(), out.getLength()));
}

// The default width is 500 and the nominal width 600. A glyph without a width operand gets 500,
// while a leading operand of 50 is added to the nominal width and gives 650.
const std::string defaultWidth500 = cffInt(500) + cffOp(20) + cffInt(600) + cffOp(21);

TEST(FoFiType1CConvert, Charstrings) {
  struct Case {
    const char *what;
    std::string charstring;
    std::vector<std::string> subrs;
    std::string want;
  };
  // A Type 1 charstring has to open with hsbw, operator 13, giving side bearing and width. A Type
  // 2 charstring has no such operator, so the conversion must write it before anything else.
  const std::string hsbw500 = t1s({0, 500}) + u8(13);
  // Some expected values worked out. Stems 10 20 40 -15: the first runs from 10 to 30, the second
  // starts at 30 + 40 = 70 and ends at 55, written as 55 15 with a positive width. Mask bytes are
  // the stem count divided by 8, rounded up: 3 stems take one, 9 take two. In hflex the second
  // curve's -3 undoes the rise of the first. In flex1 the deltas sum to 50 across and 1 up, so the
  // last operand, 7, is horizontal and -1 returns to the starting height.
  const std::vector<Case> cases = {
      {"default width",
       t2s({100, 200}) + u8(21) + u8(14),
       {},
       hsbw500 + t1s({100, 200}) + u8(21) + u8(14)},
      {"width operand plus nominal width",
       t2s({50, 100, 200}) + u8(21) + u8(14),
       {},
       t1s({0, 650}) + u8(13) + t1s({100, 200}) + u8(21) + u8(14)},
      {"closepath before a moveto and before endchar",
       t2s({0, 0}) + u8(21) + t2s({10, 0}) + u8(5) + t2s({5}) + u8(22) + t2s({0, 10}) + u8(5) +
           u8(14),
       {},
       hsbw500 + t1s({0, 0}) + u8(21) + t1s({10, 0}) + u8(5) + u8(9) + t1s({5}) + u8(22) +
           t1s({0, 10}) + u8(5) + u8(9) + u8(14)},
      {"hstem edges run on",
       t2s({10, 20, 40, -15}) + u8(1) + u8(14),
       {},
       hsbw500 + t1s({10, 20}) + u8(1) + t1s({55, 15}) + u8(1) + u8(14)},
      // A mask byte of 0x15 read as an operator (vmoveto 4... 21 rmoveto)
      // would change the output.
      {"hintmask after 3 stems skips one byte",
       t2s({0, 10, 20, 10, 40, 10}) + u8(18) + u8(19) + u8(0x15) + t2s({1, 2}) + u8(21) + u8(14),
       {},
       hsbw500 + t1s({1, 2}) + u8(21) + u8(14)},
      {"hintmask after 9 stems skips two bytes",
       t2s({0, 1, 2, 1, 4, 1, 6, 1, 8, 1, 10, 1, 12, 1, 14, 1, 16, 1}) + u8(18) + u8(19) +
           u8(0x15) + u8(0x15) + t2s({1, 2}) + u8(21) + u8(14),
       {},
       hsbw500 + t1s({1, 2}) + u8(21) + u8(14)},
      {"callsubr -107 calls subroutine 0",
       t2s({0, 0}) + u8(21) + t2s({-107}) + u8(10) + u8(14),
       {t2s({10, 20}) + u8(5) + u8(11)},
       hsbw500 + t1s({0, 0}) + u8(21) + t1s({10, 20}) + u8(5) + u8(9) + u8(14)},
      {"endchar with four operands is seac",
       t2s({1, 2, 65, 97}) + u8(14),
       {},
       hsbw500 + t1s({0, 1, 2, 65, 97}) + u8(12) + u8(6)},
      {"endchar with another count writes nothing", t2s({1, 2, 3}) + u8(14), {}, hsbw500},
      {"vlineto alternates",
       t2s({0, 0}) + u8(21) + t2s({1, 2, 3}) + u8(7) + u8(14),
       {},
       hsbw500 + t1s({0, 0}) + u8(21) + t1s({1}) + u8(7) + t1s({2}) + u8(6) + t1s({3}) + u8(7) +
           u8(9) + u8(14)},
      {"vhcurveto with five operands ends in rrcurveto",
       t2s({0, 0}) + u8(21) + t2s({1, 2, 3, 4, 5, 6, 7, 8, 9}) + u8(30) + u8(14),
       {},
       hsbw500 + t1s({0, 0}) + u8(21) + t1s({1, 2, 3, 4}) + u8(30) + t1s({5, 0, 6, 7, 9, 8}) +
           u8(8) + u8(9) + u8(14)},
      {"hhcurveto with an odd count starts with dy1",
       t2s({0, 0}) + u8(21) + t2s({9, 1, 2, 3, 4}) + u8(27) + u8(14),
       {},
       hsbw500 + t1s({0, 0}) + u8(21) + t1s({1, 9, 2, 3, 4, 0}) + u8(8) + u8(9) + u8(14)},
      {"hflex",
       t2s({0, 0}) + u8(21) + t2s({1, 2, 3, 4, 5, 6, 7}) + u8(12) + u8(34) + u8(14),
       {},
       hsbw500 + t1s({0, 0}) + u8(21) + t1s({1, 0, 2, 3, 4, 0}) + u8(8) + t1s({5, 0, 6, -3, 7, 0}) +
           u8(8) + u8(9) + u8(14)},
      {"flex1 ending horizontally",
       t2s({0, 0}) + u8(21) + t2s({10, 1, 10, 1, 10, 1, 10, -1, 10, -1, 7}) + u8(12) + u8(37) +
           u8(14),
       {},
       hsbw500 + t1s({0, 0}) + u8(21) + t1s({10, 1, 10, 1, 10, 1}) + u8(8) +
           t1s({10, -1, 10, -1, 7, -1}) + u8(8) + u8(9) + u8(14)},
      // Operands an operator is short of read as 0, never stale slots.
      {"missing operands read zero",
       t2s({0, 0}) + u8(21) + t2s({1, 2, 3}) + u8(8) + u8(14),
       {},
       hsbw500 + t1s({0, 0}) + u8(21) + t1s({1, 2, 3, 0, 0, 0}) + u8(8) + u8(9) + u8(14)},
      // A subroutine that calls itself is followed ten levels deep.
      {"self-calling subroutine is bounded",
       t2s({0, 0}) + u8(21) + t2s({-107}) + u8(10) + u8(14),
       {t2s({1, 0}) + u8(5) + t2s({-107}) + u8(10) + u8(11)},
       [] {
         std::string s = std::string(t1s({0, 500})) + u8(13) + t1s({0, 0}) + u8(21);
         // The expected text is built from the class's own limit, so it follows a change of
         // maxSubrNesting. Each level draws its line before calling itself, giving one line per
         // level, and the glyph still ends with closepath and endchar.
         for (int i = 0; i < FoFiType1C::maxSubrNesting; ++i) s += t1s({1, 0}) + u8(5);
         return s + u8(9) + u8(14);
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each charstring is the only glyph of its own font, so no case can affect another.
    EXPECT_EQ(hexOf(convertGlyph0(fontWith({c.charstring}, defaultWidth500, c.subrs))),
              hexOf(c.want));
  }
}

TEST(FoFiType1CConvert, SubroutineFanOutIsBounded) {
  // Subroutine k calls subroutine k + 1 twenty times; the last draws a
  // line. Followed in full that is 20^9 lines; the conversion stops after
  // its budget of operators.
  std::vector<std::string> subrs;
  for (int k = 0; k < 9; ++k) {
    std::string s;
    // With this few subroutines the Type 2 bias is 107, so the operand for subroutine n is n -
    // 107. Subroutine 0 is therefore called with -107, and k + 1 - 107 calls the next one down the
    // chain.
    for (int i = 0; i < 20; ++i) s += t2(k + 1 - 107) + u8(10);
    subrs.push_back(s + u8(11));
  }
  // This is the tenth subroutine. The chain is as deep as the nesting limit allows, so the drawing
  // level is reached and the operator count is what stops the conversion.
  subrs.push_back(t2s({1, 1}) + u8(5) + u8(11));
  std::string cs = t2s({0, 0}) + u8(21) + t2(-107) + u8(10) + u8(14);
  std::string out = convertGlyph0(fontWith({cs}, defaultWidth500, subrs));
  // The lower bound shows that the glyph was partly drawn and not dropped. For the upper one, a
  // converted line is three bytes, two one-byte numbers and an operator, so four bytes per
  // permitted operator leaves room for the rest.
  EXPECT_GT(out.size(), 1000u);
  EXPECT_LT(out.size(), 4u * FoFiType1C::maxCharstringOps);
}

TEST(FoFiType1CConvert, OperatorBudgetBoundsAWholeFont) {
  // Every glyph calls a subroutine that unrolls into 8^4 curves: within one
  // glyph's limit, but 2,000 such glyphs are 8 million operators, far past
  // the font's budget, and glyphs past it are written without outlines.
  std::vector<std::string> subrs;
  for (int k = 0; k < 4; ++k) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += t2(k + 1 - 107) + u8(10);
    subrs.push_back(s + u8(11));
  }
  subrs.push_back(t2s({10, 10, 10, -10, 10, 10}) + u8(8) + u8(11));
  const std::string cs = t2s({0, 0}) + u8(21) + t2(-107) + u8(10) + u8(14);
  // One curve is at least seven bytes once converted.
  const size_t oneGlyph = 4096 * 7;
  struct Case {
    int glyphs;
    // True means the font went past its budget, not that it met it.
    bool passed;
  } cases[] = {{50, false}, {2000, true}};
  // 50 glyphs hold 204,800 curves and must come out in full, at more than 1.4 million bytes. 2,000
  // glyphs hold over 8 million curves and must be cut off.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.glyphs);
    std::string font = fontWith(std::vector<std::string>(c.glyphs, cs), defaultWidth500, subrs);
    std::unique_ptr<FoFiType1C> ff(
        FoFiType1C::createFromBuffer(font.data(), static_cast<int>(font.size())));
    ASSERT_TRUE(ff);
    std::string out;
    // The budget is spent while the font is being written, so the flag is read only after this
    // call. Binary output is asked for, which lets the sizes below be compared with charstring
    // bytes directly.
    ff->writeType1Font("Fan", nullptr, false, appendOutput, &out);
    EXPECT_EQ(ff->conversionBudgetPassed(), c.passed);
    if (c.passed) {
      EXPECT_LT(out.size(), 16u * FoFiType1C::minFontOps);
    } else {
      EXPECT_GT(out.size(), c.glyphs * oneGlyph);
    }
    // The CID-keyed writers share the budget.
    std::string cid;
    ff->writeType0Font("Fan", appendOutput, &cid);
    EXPECT_LT(cid.size(), 32u * FoFiType1C::minFontOps);
  }
}

TEST(FoFiType1CConvert, NumberEncodings) {
  struct Case {
    double value;
    bool isReal;
    std::string want;
  };
  // 1.5 is written as a division: 0x180 is 384, 0x100 is 256, and 12 12 is div, so 384 / 256.
  // Values either side of 107 and 1131 check where the number form changes. The literals holding
  // zero bytes carry an explicit length, since they would otherwise end at the first zero.
  const std::vector<Case> cases = {
      {1.5, true, std::string("\xff\x00\x00\x01\x80\xff\x00\x00\x01\x00\x0c\x0c", 12)},
      {107, false, t1(107)},
      {108, false, std::string("\xf7\x00", 2)},
      {1131, false, std::string("\xfa\xff", 2)},
      {1132, false, std::string("\xff\x00\x00\x04\x6c", 5)},
      {-1131, false, std::string("\xfe\xff", 2)},
      {-3.9, false, t1(-3)},  // integers are truncated
      // A real beyond the division form is written rounded, as one number.
      {40000.6, true, std::string("\xff\x00\x00\x9c\x41", 5)},
  };
  for (const Case &c : cases) {
    GString out;
    FoFiType1C::encodeNumber(c.value, c.isReal, &out);
    EXPECT_EQ(hexOf(std::string(out.getCString(), out.getLength())), hexOf(c.want)) << c.value;
  }
}

TEST(FoFiType1CConvert, HexEexecBreaksLinesAfter64Digits) {
  std::string out;
  // The members set here are the output function and its stream, hex mode, the eexec starting key
  // 55665, and a count of zero digits on the current line.
  EexecState state{appendOutput, &out, true, 55665, 0};
  std::string plain(40, 'x');
  FoFiType1C::eexecWriteBytes(state, reinterpret_cast<const unsigned char *>(plain.data()), 40);
  // 40 bytes make 80 digits: 64 on the first line, a line feed, and 16 on the second. The digit
  // count kept in the state restarts after the break, so it ends at 16.
  ASSERT_EQ(out.size(), 64u + 1 + 16);
  EXPECT_EQ(out[64], '\n');
  EXPECT_EQ(out.find_first_not_of("0123456789ABCDEF\n"), std::string::npos);
  EXPECT_EQ(state.line, 16);
  // eexecWriteBytes adds no prefix of its own, so the four bytes dropped in decryption are the
  // first four x characters, leaving 36.
  EXPECT_EQ(decryptEexec(out, true), std::string(36, 'x'));
}

}  // namespace

namespace {

std::string type1Of(const std::string &font, bool hex = true, const char *name = nullptr,
                    const char *const *encoding = nullptr) {
  auto ff = parseCopy<FoFiType1C>(font);
  if (!ff) return "parse failed";
  std::string out;
  ff->writeType1Font(name, encoding, hex, appendOutput, &out);
  return out;
}

TEST(FoFiType1CWriter, Type1HeaderAndEncoding) {
  std::string real = type1Of(readFixture("nimbussans-subset.cff"));
  // The version follows the font name without a separator. No name was passed, so this one comes
  // from the font.
  EXPECT_EQ(real.substr(0, real.find('\n')), "%!FontType1-1.0: NimbusSans-Regular1.00");
  EXPECT_NE(real.find("\n/Encoding StandardEncoding def\n"), std::string::npos);
  std::string priv = privatePart(real, true);
  // A match at position 0 shows that the key and the four-byte prefix are both right, since an
  // error in either would garble or shift the opening text.
  EXPECT_EQ(priv.find("dup /Private 32 dict dup begin\n"), 0u);
  EXPECT_NE(priv.find("2 index /CharStrings 5 dict dup begin\n"), std::string::npos);
  EXPECT_NE(priv.find("/A "), std::string::npos);
  EXPECT_NE(priv.find("mark currentfile closefile\n"), std::string::npos);

  // No version SID: the header holds the name alone, and FontInfo no
  // version. A passed encoding is written as an array.
  std::string plain = fontWith({t2s({0, 0}) + u8(21) + u8(14)}, defaultWidth500);
  // Codes left null get no line of their own and stay .notdef through the loop in the expected
  // text. An explicit .notdef is still written, and so is "space", although this font has glyph 0
  // alone.
  const char *enc[256] = {};
  enc[65] = ".notdef";
  enc[66] = "space";
  std::string out = type1Of(plain, true, "Named", enc);
  EXPECT_EQ(out.substr(0, out.find('\n')), "%!FontType1-1.0: Named");
  EXPECT_EQ(out.find("/version"), std::string::npos);
  EXPECT_NE(out.find("/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                     "dup 65 /.notdef put\ndup 66 /space put\nreadonly def\n"),
            std::string::npos);
}

TEST(FoFiType1CWriter, HexTrailerStartsOnAFreshLine) {
  // The trailer's zero lines always start a line; a line feed is added only
  // when the last hex line was not full.
  for (const char *name : {"A", "AB", "ABC", "ABCD", "ABCDEFGHIJ", "ABCDEFGHIJKLMNOPQ"}) {
    std::string out = type1Of(fontWith({t2s({0, 0}) + u8(21) + u8(14)}), true, name);
    size_t zeros = out.find("0000000000000000000000000000000000000000000000000000000000000000");
    ASSERT_NE(zeros, std::string::npos);
    EXPECT_EQ(out[zeros - 1], '\n');
    // A second line feed here would leave an empty line before the zeros, which is what an
    // unconditional break after a full hex line would cause.
    EXPECT_NE(out[zeros - 2], '\n') << name;
    EXPECT_EQ(out.substr(out.size() - 12), "cleartomark\n");
  }
}

TEST(FoFiType1CWriter, UnsafeNamesAndVersionText) {
  // Glyph names "a b", "x)" and "g2" (safe), a version string with a line
  // break, a font name with delimiters.
  std::string charset = u8(0) + be16(391) + be16(392) + be16(393);
  std::string font =
      fontWith(std::vector<std::string>(4, t2s({0, 0}) + u8(21) + u8(14)), "", {},
               cffInt(394) + cffOp(0), {"a b", "x)", "g2", "1.0\r\n/Evil def"}, charset);
  const char *enc[256] = {};
  enc[97] = "a b";
  enc[98] = "x)";
  enc[99] = "g2";
  enc[100] = "missing{";
  std::string out = type1Of(font, true, "My Font", enc);
  std::string header = out.substr(0, out.find('\n'));
  // The space is dropped from the font name, and the version's carriage return and line feed each
  // become a space. The header has to stay one comment line, as text after a break would be read
  // as PostScript.
  EXPECT_EQ(header, "%!FontType1-1.0: MyFont1.0  /Evil def");
  EXPECT_NE(out.find("/version (1.0\r\n/Evil def) readonly def"), std::string::npos);
  EXPECT_NE(out.find("/FontName /MyFont def"), std::string::npos);
  // An unusable name is replaced by g and the glyph index. Glyph 1 becomes g1, but g2 already
  // belongs to glyph 3, so glyph 2 becomes g2_1. The encoding and the CharStrings must agree on
  // these names, or codes 97 and 98 would find no glyph.
  EXPECT_NE(out.find("dup 97 /g1 put\n"), std::string::npos);
  EXPECT_NE(out.find("dup 98 /g2_1 put\n"), std::string::npos);
  EXPECT_NE(out.find("dup 99 /g2 put\n"), std::string::npos);
  // This name is unusable and belongs to no glyph, so there is nothing to replace it with and its
  // code is left out.
  EXPECT_EQ(out.find("missing"), std::string::npos);
  std::string priv = privatePart(out, true);
  EXPECT_NE(priv.find("/g1 "), std::string::npos);
  EXPECT_NE(priv.find("/g2_1 "), std::string::npos);
  EXPECT_NE(priv.find("/g2 "), std::string::npos);
  EXPECT_EQ(priv.find("/a b"), std::string::npos);
  EXPECT_EQ(priv.find("x)"), std::string::npos);
}

// A CID-keyed font of n glyphs with CIDs 0 to n-1, ROS from the given
// SIDs, each glyph a small path.
std::string cidKeyed(int n, int registrySid, int orderingSid) {
  CffFont f;
  f.strings = {"Adobe", "Identity"};
  f.top = [=](int base, std::string &body) {
    // The two-byte operator 12 30 is ROS. It marks the font as CID-keyed and has to come first in
    // the top DICT.
    std::string d = cffInts({registrySid, orderingSid, 0}) + cffOp(0x0C1E);
    std::vector<std::string> cs(static_cast<size_t>(n),
                                t2s({0, 0}) + u8(21) + t2s({10, 0, 0, 10}) + u8(5) + u8(14));
    d += cffInt5(cffPlace(base, body, cffIndex(cs))) + cffOp(17);
    std::string p = cffInt(500) + cffOp(20);
    int off = cffPlace(base, body, p);
    std::string fd = cffInt5(static_cast<int>(p.size())) + cffInt5(off) + cffOp(18);
    d += cffInt5(cffPlace(base, body, cffIndex({fd}))) + cffOp(0x0C24);
    // Format 2 gives a first CID and how many follow it, and glyph 0 is implied. For 300 glyphs
    // that is CID 1 with 298 more, up to 299. The range needs n to be at least 2.
    d += cffInt5(cffPlace(base, body, u8(2) + be16(1) + be16(n - 2))) + cffOp(15);
    return d;
  };
  return f.build();
}

TEST(FoFiType1CWriter, CidType0Font) {
  struct Case {
    int n;
    int registrySid, orderingSid;
    const char *registryLine;
    const char *gdBytes;
  };
  // The second row's SIDs name a standard string that isn't usable here, so the writer falls back
  // to Adobe and Identity. GDBytes is the width of the offsets into the glyph data: one byte
  // reaches everything for 2 glyphs, but 300 glyphs need two.
  const std::vector<Case> cases = {
      {2, 391, 392, "  /Registry (Adobe) def\n  /Ordering (Identity) def\n", "/GDBytes 1 def"},
      {2, 0, 0, "  /Registry (Adobe) def\n  /Ordering (Identity) def\n", "/GDBytes 1 def"},
      {300, 391, 392, "  /Registry (Adobe) def\n", "/GDBytes 2 def"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    auto ff = parseCopy<FoFiType1C>(cidKeyed(c.n, c.registrySid, c.orderingSid));
    ASSERT_TRUE(ff);
    std::string out;
    ff->writeCIDType0Font("CIDF", appendOutput, &out);
    EXPECT_NE(out.find(c.registryLine), std::string::npos);
    EXPECT_NE(out.find(c.gdBytes), std::string::npos);
    EXPECT_NE(out.find("/CIDCount " + std::to_string(c.n) + " def"), std::string::npos);
    // The StartData count is the bytes of the hex data that follows.
    size_t sd = out.find(" StartData\n");
    ASSERT_NE(sd, std::string::npos);
    // The count stands between the closing parenthesis of the preceding string and " StartData\n".
    // Adding 2 steps over the parenthesis and a space, and the 11 below is the length of that
    // marker.
    size_t num = out.rfind(')', sd) + 2;
    long count = std::stol(out.substr(num, sd - num));
    std::string data = out.substr(sd + 11);
    long digits = 0;
    // The count runs to the end of the output, so it holds only while nothing but the closing mark
    // and a line feed follows the data.
    for (char ch : data) digits += isxdigit(static_cast<unsigned char>(ch)) != 0;
    EXPECT_EQ(digits, 2 * count);
    EXPECT_EQ(data.substr(data.size() - 2), ">\n");
  }
}

TEST(FoFiType1CWriter, Type0FontOfType1Blocks) {
  auto ff = parseCopy<FoFiType1C>(cidKeyed(300, 391, 392));
  ASSERT_TRUE(ff);
  std::string out;
  ff->writeType0Font("T0", appendOutput, &out);
  // A block holds up to 256 glyphs, so 300 make two. The second has CIDs 256 to 299 at codes 0 to
  // 43. Its last glyph is c2b, as 43 is 0x2b, and codes from 44 on are .notdef.
  size_t second = out.find("/FontName /T0_01 def\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(out.find("/FontName /T0_00 def\n"), std::string::npos);
  EXPECT_EQ(out.find("/FontName /T0_02 def\n"), std::string::npos);
  EXPECT_NE(out.find("dup 43 /c2b put\n44 1 255 { 1 index exch /.notdef put } for\n", second),
            std::string::npos);
  EXPECT_EQ(out.find("dup 44 /c2c put\n", second), std::string::npos);
  EXPECT_NE(out.find("/Encoding [\n0\n1\n] def\n"), std::string::npos);
  EXPECT_NE(out.find("/FDepVector [\n/T0_00 findfont\n/T0_01 findfont\n] def\n"),
            std::string::npos);
  // Each block is a Type 1 font FreeType loads (given the header line it
  // looks for), with the block's glyphs.
  size_t start = second - strlen("16 dict begin\n");
  size_t end = out.find("cleartomark\n", start) + 12;
  fontcheck::Face block("%!FontType1-1.0: T0_01\n" + out.substr(start, end - start));
  ASSERT_TRUE(block);
  // FreeType returns 0 for a name it can't find, so c2b must give a nonzero index and c2c must
  // give 0.
  EXPECT_NE(FT_Get_Name_Index(block.get(), const_cast<char *>("c2b")), 0u);
  EXPECT_EQ(FT_Get_Name_Index(block.get(), const_cast<char *>("c2c")), 0u);
}

}  // namespace

namespace {

TEST(FoFiType1CWriter, Type0BlockGlyphsUseTheirOwnFontDictsSubroutines) {
  // Glyphs 0 and 1 belong to font dictionary 0, which has no local
  // subroutines; glyph 2 (CID 2) to font dictionary 1, whose subroutine 0
  // draws a box. The block's private dictionary is dictionary 0's, but
  // glyph 2 must still be drawn with its own subroutine.
  CffFont f;
  f.strings = {"Adobe", "Identity"};
  f.top = [](int base, std::string &body) {
    std::string d = cffInts({391, 392, 0}) + cffOp(0x0C1E);
    std::vector<std::string> cs = {u8(14),
                                   t2s({0, 0}) + u8(21) + t2s({10, 0, 0, 10}) + u8(5) + u8(14),
                                   t2s({0, 0}) + u8(21) + t2(-107) + u8(10) + u8(14)};
    d += cffInt5(cffPlace(base, body, cffIndex(cs))) + cffOp(17);
    std::string p0 = cffInt(500) + cffOp(20);
    int off0 = cffPlace(base, body, p0);
    std::string p1 = cffInt(500) + cffOp(20);
    p1 += cffInt5(static_cast<int>(p1.size()) + 6) + cffOp(19);
    int off1 = cffPlace(base, body, p1);
    // This index must come directly after private DICT 1, since the Subrs offset in p1 points just
    // past that DICT. The three lines go up 400, right 400 and down 400, and closing the path
    // makes the box.
    cffPlace(base, body, cffIndex({t2s({0, 400, 400, 0, 0, -400}) + u8(5) + u8(11)}));
    std::string fd0 = cffInt5(static_cast<int>(p0.size())) + cffInt5(off0) + cffOp(18);
    std::string fd1 = cffInt5(static_cast<int>(p1.size())) + cffInt5(off1) + cffOp(18);
    d += cffInt5(cffPlace(base, body, cffIndex({fd0, fd1}))) + cffOp(0x0C24);
    // FDSelect in format 0 is a format byte and then one font dictionary number per glyph: 0, 0
    // and 1.
    d += cffInt5(cffPlace(base, body, u8(0) + u8(0) + u8(0) + u8(1))) + cffOp(0x0C25);
    d += cffInt5(cffPlace(base, body, u8(2) + be16(1) + be16(1))) + cffOp(15);
    return d;
  };
  auto ff = parseCopy<FoFiType1C>(f.build());
  ASSERT_TRUE(ff);
  // Checked first because the rest of the test proves nothing unless glyph 2 really belongs to the
  // second dictionary.
  ASSERT_EQ(ff->fdForGlyph(2), 1);
  std::string out;
  ff->writeType0Font("T0", appendOutput, &out);
  size_t start = out.find("16 dict begin\n");
  size_t end = out.find("cleartomark\n", start) + 12;
  fontcheck::Face block("%!FontType1-1.0: T0_00\n" + out.substr(start, end - start));
  ASSERT_TRUE(block);
  // The glyph is looked up by name because its index in the written block need not equal its index
  // in the source font.
  FT_UInt gid = FT_Get_Name_Index(block.get(), const_cast<char *>("c02"));
  ASSERT_NE(gid, 0u);
  fontcheck::Image image{120, 120, std::vector<unsigned char>(120 * 120, 0)};
  ASSERT_TRUE(fontcheck::drawGlyph(block.get(), static_cast<int>(gid), 100, 10, 110, image));
  int ink = 0;
  for (unsigned char v : image.ink) ink += v > 128;
  // Without its subroutine the glyph is a lone moveto and leaves no ink. The loose threshold tells
  // a filled box from an empty glyph without depending on exact antialiasing.
  EXPECT_GT(ink, 500);
}

}  // namespace

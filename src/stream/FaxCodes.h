// The code tables of two-dimensional fax coding: the mode codes and the
// white and black run codes (terminating, make-up and the extended make-up
// codes shared by both colours), as lookup tables indexed by the next bits.
// Used by the CCITT fax decoder and by JBIG2 MMR decoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace faxcodes {

// Code table entry: code length in bits (0: no code) and value: a run length,
// a mode number, or -2 for EOL.
struct CCITTCode {
  // Number of bits the matched code really uses, at most 13 here. It can be smaller than the
  // table's index width, so a reader moves on by this count and not by the width.
  int8_t bits;
  // Wide enough for the longest run value, 2560, and signed so that kEOL fits.
  int16_t n;
};

// One code as written in the lists below: a string of '0' and '1' characters, first bit first,
// with its value. The lists are only the input from which the lookup tables are built.
struct CodeDef {
  const char *code;
  int16_t n;
};

// Negative, so it cannot be confused with a run length; those start at 0.
inline constexpr int kEOL = -2;

// These numbers are stored as the n of kModeTable entries. In the vertical modes, R and L give the
// side, right or left, and the digit the distance in pixels from the reference line's changing
// element.
enum TwoDimMode {
  kPass = 0,
  kHorizontal = 1,
  kVertical0 = 2,
  kVerticalR1 = 3,
  kVerticalL1 = 4,
  kVerticalR2 = 5,
  kVerticalL2 = 6,
  kVerticalR3 = 7,
  kVerticalL3 = 8,
};

// No code is the beginning of another, so the next bits match at most one entry. The longest has 7
// bits, which sets the index width of kModeTable; a longer code added here would be left out of
// that table unless the width grew too.
inline constexpr CodeDef kModeCodes[] = {
    {"0001", kPass},         {"001", kHorizontal},     {"1", kVertical0},
    {"011", kVerticalR1},    {"010", kVerticalL1},     {"000011", kVerticalR2},
    {"000010", kVerticalL2}, {"0000011", kVerticalR3}, {"0000010", kVerticalL3},
};

// Extended make-up codes shared by both colours, and EOL.
inline constexpr CodeDef kSharedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560}, {"000000000001", kEOL},
};

// Values 0 to 63 end a run; multiples of 64 are make-up codes that another code follows. A white
// run of 200 is 192 ("010111") and then 8 ("10011"). No code here has more than 6 leading zeros or
// 9 bits, so all of them land in kWhiteShort, and kWhiteLong is filled from kSharedCodes alone.
inline constexpr CodeDef kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

// The number of leading zeros bounds the length, which is what lets three tables of different
// widths cover the list: below 4 zeros a code has at most 6 bits, with 4 or 5 at most 12, with 6
// or more at most 13. A changed code must keep to these bounds.
inline constexpr CodeDef kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Counts up to the terminating null in a form that can run at compile time, as the tables need.
constexpr int codeLength(const char *code) {
  int n = 0;
  while (code[n]) ++n;
  return n;
}

// A string of zeros only stops at its terminator, so the count never runs past the end.
constexpr int leadingZeros(const char *code) {
  int n = 0;
  while (code[n] == '0') ++n;
  return n;
}

// A table indexed by the next `width` bits: every index that starts with a
// code's bits holds that code.  `accept` chooses the codes the table covers.
template <int width, typename Accept, std::size_t count>
constexpr std::array<CCITTCode, 1 << width> buildTable(const CodeDef (&codes)[count],
                                                       Accept accept) {
  // The empty braces zero every entry, so an index that no code covers keeps bits == 0.
  std::array<CCITTCode, 1 << width> table{};
  for (const CodeDef &def : codes) {
    int len = codeLength(def.code);
    // A code longer than the index is skipped without any error, which also keeps the shifts by
    // width - len below from going negative.
    if (len > width || !accept(def.code)) continue;
    int value = 0;
    // Reads the string as a binary number, high bit first: "0111" gives 7.
    for (int i = 0; i < len; ++i) value = (value << 1) | (def.code[i] - '0');
    // Moves the code to the top of the index. With width 9, "0111" starts at 7 << 5 = 224 and
    // fills the 32 entries 224 to 255, one for each value of the 5 bits after it.
    int first = value << (width - len);
    for (int i = 0; i < (1 << (width - len)); ++i) {
      // Since no code begins another, these ranges do not overlap and the order of the list does
      // not matter.
      table[first + i] = CCITTCode{static_cast<int8_t>(len), def.n};
    }
  }
  return table;
}

// Builds one table from two lists, with the same width and the same test for both. If both covered
// an index, the entry from b would win.
template <int width, typename Accept, std::size_t n1, std::size_t n2>
constexpr std::array<CCITTCode, 1 << width> buildTable2(const CodeDef (&a)[n1],
                                                        const CodeDef (&b)[n2], Accept accept) {
  std::array<CCITTCode, 1 << width> table = buildTable<width>(a, accept);
  std::array<CCITTCode, 1 << width> more = buildTable<width>(b, accept);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Copies filled entries only; copying the empty ones too would erase the codes taken from a.
    if (more[i].bits) table[i] = more[i];
  }
  return table;
}

// Indexes 0 and 1, which are six zeros followed by either bit, match no mode and keep bits == 0.
// An EOL code met here looks up index 0, so it shows as no code and not as kEOL.
inline constexpr auto kModeTable = buildTable<7>(kModeCodes, [](const char *) { return true; });
// White codes beginning with 7 zero bits (extended make-ups and EOL), 12 bits.
inline constexpr auto kWhiteLong =
    buildTable2<12>(kWhiteCodes, kSharedCodes, [](const char *c) { return leadingZeros(c) >= 7; });
// All other white codes, 9 bits.
inline constexpr auto kWhiteShort =
    buildTable2<9>(kWhiteCodes, kSharedCodes, [](const char *c) { return leadingZeros(c) < 7; });
// Black codes beginning with 6 zero bits, 13 bits.
inline constexpr auto kBlackLong =
    buildTable2<13>(kBlackCodes, kSharedCodes, [](const char *c) { return leadingZeros(c) >= 6; });
// Black codes beginning with 4 or 5 zero bits, 12 bits.
inline constexpr auto kBlackMiddle = buildTable<12>(
    kBlackCodes, [](const char *c) { return leadingZeros(c) >= 4 && leadingZeros(c) < 6; });
// Black codes of 2 to 6 bits, 6 bits.
inline constexpr auto kBlackShort =
    buildTable<6>(kBlackCodes, [](const char *c) { return leadingZeros(c) < 4; });

}  // namespace faxcodes

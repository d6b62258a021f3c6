/*
 * Reads bits, highest first, from a byte stream and turns them into integers by means of
 * prefix-code tables. A table starts as rows of base value, prefix length and range length;
 * buildTable must sort it and fill in the codes before decodeValue can match against it. The
 * special rows for lower range, out-of-band and end of table are told apart by markers in the
 * range length field. The fifteen standard tables go through the same buildTable step, once, on
 * first use.
 */
#include "stream/jbig2/JBIG2HuffmanReader.h"

#include <algorithm>
#include <vector>

#include "stream/Stream.h"

// Past the end of the data, or with no stream, it supplies 0xff, so readers get 1 bits and no
// error. byteCounter_ counts these filler bytes too.
uint32_t JBIG2HuffmanReader::nextByte() {
  ++byteCounter_;
  int c = str_ ? str_->getChar() : -1;
  return c < 0 ? 0xff : static_cast<uint32_t>(c);
}

// Returns up to 32 bits; a larger n is cut to 32. Between calls buf_ holds the last byte fetched
// and bufLen_ tells how many of its low bits are still unread.
uint32_t JBIG2HuffmanReader::readBits(uint32_t n) {
  if (n == 0) return 0;
  if (n > 32) n = 32;
  uint64_t mask = (static_cast<uint64_t>(1) << n) - 1;
  if (bufLen_ >= n) {
    bufLen_ -= n;
    return static_cast<uint32_t>((buf_ >> bufLen_) & mask);
  }
  // With 3 bits left and n = 13, it takes those 3, one whole byte, then the top 2 bits of another
  // byte, leaving bufLen_ at 6.
  uint64_t x = buf_ & ((static_cast<uint64_t>(1) << bufLen_) - 1);
  uint32_t left = n - bufLen_;
  bufLen_ = 0;
  while (left >= 8) {
    x = (x << 8) | nextByte();
    left -= 8;
  }
  if (left > 0) {
    buf_ = nextByte();
    bufLen_ = 8 - left;
    x = (x << left) | ((buf_ >> bufLen_) & ((1u << left) - 1));
  }
  return static_cast<uint32_t>(x & mask);
}

// Needs a table from buildTable: code only grows, so rows must come in order of prefix length.
// False means an out-of-band row, an oversized length or no match, and *x is then left unset.
bool JBIG2HuffmanReader::decodeValue(int32_t *x, const JBIG2HuffmanTableRow *table) {
  uint32_t code = 0;
  uint32_t len = 0;
  for (int i = 0; table[i].rangeLen != jbig2HuffmanEOT; ++i) {
    if (table[i].prefixLen > 32) return false;
    while (len < table[i].prefixLen) {
      code = (code << 1) | readBit();
      ++len;
    }
    if (len == table[i].prefixLen && table[i].prefixLen > 0 && code == table[i].prefix) {
      const JBIG2HuffmanTableRow &row = table[i];
      if (row.rangeLen == jbig2HuffmanOOB) return false;
      // The lower range subtracts its 32-bit offset: base -257 and offset 3 give -260. Unsigned
      // arithmetic keeps large offsets from overflowing a signed type.
      if (row.rangeLen == jbig2HuffmanLOW) {
        *x = static_cast<int32_t>(static_cast<uint32_t>(row.val) - readBits(32));
      } else if (row.rangeLen == 0) {
        *x = row.val;
      } else {
        *x = static_cast<int32_t>(static_cast<uint32_t>(row.val) + readBits(row.rangeLen));
      }
      return true;
    }
  }
  return false;
}

// Assigns canonical codes from the lengths alone. Rows of equal length get consecutive codes in
// their original order, so an unstable sort would change the codes. The end row must sit at
// table[len], outside the count.
bool JBIG2HuffmanReader::buildTable(JBIG2HuffmanTableRow *table, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    if (table[i].prefixLen > 32) return false;
  }
  // Stable sort by prefix length, rows of length 0 last.
  std::stable_sort(table, table + len,
                   [](const JBIG2HuffmanTableRow &a, const JBIG2HuffmanTableRow &b) {
                     // Two rows of length 0 must compare as equal; returning true here would break
                     // the strict ordering std::stable_sort requires.
                     if (a.prefixLen == 0) return false;
                     if (b.prefixLen == 0) return true;
                     return a.prefixLen < b.prefixLen;
                   });
  uint32_t used = 0;
  while (used < len && table[used].prefixLen > 0) ++used;
  // Saved before the move down. If no row has a length, the end row lands at index 0 and
  // decodeValue finds no match.
  JBIG2HuffmanTableRow end = table[len];
  // The rows of length 0 take no part; the end row follows the coded ones.
  table[used] = end;
  if (used == 0) return true;
  uint64_t prefix = 0;
  table[0].prefix = 0;
  // Adds one to the last code and appends zeros up to the new length: lengths 1, 2, 3, 3 give 0,
  // 10, 110, 111.
  for (uint32_t i = 1; i < used; ++i) {
    prefix = (prefix + 1) << (table[i].prefixLen - table[i - 1].prefixLen);
    table[i].prefix = static_cast<uint32_t>(prefix);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The standard tables: value, prefix length, range length (rows of range
// length 32 are the upper ranges).
// ---------------------------------------------------------------------------

namespace {

// Short names for the markers used in the tables below. The fourth field of each row is the code,
// left 0 until buildTable sets it.
constexpr uint32_t LOW = jbig2HuffmanLOW;
constexpr uint32_t OOB = jbig2HuffmanOOB;
constexpr uint32_t EOT = jbig2HuffmanEOT;

// Bits 10 pick the row at 16, which reads 8 more bits and covers 16 to 271; 10 00000101 gives 21.
const JBIG2HuffmanTableRow kTableB1[] = {
    {0, 1, 4, 0}, {16, 2, 8, 0}, {272, 3, 16, 0}, {65808, 3, 32, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB2[] = {{0, 1, 0, 0},   {1, 2, 0, 0},  {2, 3, 0, 0},
                                         {3, 4, 3, 0},   {11, 5, 6, 0}, {75, 6, 32, 0},
                                         {0, 6, OOB, 0}, {0, 0, EOT, 0}};
// Rows stand in value order, not code order. Of the two 8-bit rows, -256 comes first and gets
// 11111110, the lower range 11111111; swapping them would change the decoding.
const JBIG2HuffmanTableRow kTableB3[] = {
    {-256, 8, 8, 0}, {0, 1, 0, 0},      {1, 2, 0, 0},   {2, 3, 0, 0},   {3, 4, 3, 0},
    {11, 5, 6, 0},   {-257, 8, LOW, 0}, {75, 7, 32, 0}, {0, 6, OOB, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB4[] = {{1, 1, 0, 0},  {2, 2, 0, 0},   {3, 3, 0, 0},  {4, 4, 3, 0},
                                         {12, 5, 6, 0}, {76, 5, 32, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB5[] = {{-255, 7, 8, 0},   {1, 1, 0, 0},   {2, 2, 0, 0},
                                         {3, 3, 0, 0},      {4, 4, 3, 0},   {12, 5, 6, 0},
                                         {-256, 7, LOW, 0}, {76, 6, 32, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB6[] = {
    {-2048, 5, 10, 0}, {-1024, 4, 9, 0}, {-512, 4, 8, 0},    {-256, 4, 7, 0},  {-128, 5, 6, 0},
    {-64, 5, 5, 0},    {-32, 4, 5, 0},   {0, 2, 7, 0},       {128, 3, 7, 0},   {256, 3, 8, 0},
    {512, 4, 9, 0},    {1024, 4, 10, 0}, {-2049, 6, LOW, 0}, {2048, 6, 32, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB7[] = {
    {-1024, 4, 9, 0}, {-512, 3, 8, 0},    {-256, 4, 7, 0},  {-128, 5, 6, 0},
    {-64, 5, 5, 0},   {-32, 4, 5, 0},     {0, 4, 5, 0},     {32, 5, 5, 0},
    {64, 5, 6, 0},    {128, 4, 7, 0},     {256, 3, 8, 0},   {512, 3, 9, 0},
    {1024, 3, 10, 0}, {-1025, 5, LOW, 0}, {2048, 5, 32, 0}, {0, 0, EOT, 0}};
// The out-of-band row shares length 2 with the row at 0 and comes later, so its code is 01 and the
// other's is 00.
const JBIG2HuffmanTableRow kTableB8[] = {
    {-15, 8, 3, 0}, {-7, 9, 1, 0},  {-5, 8, 1, 0},   {-3, 9, 0, 0},    {-2, 7, 0, 0},
    {-1, 4, 0, 0},  {0, 2, 1, 0},   {2, 5, 0, 0},    {3, 6, 0, 0},     {4, 3, 4, 0},
    {20, 6, 1, 0},  {22, 4, 4, 0},  {38, 4, 5, 0},   {70, 5, 6, 0},    {134, 5, 7, 0},
    {262, 6, 7, 0}, {390, 7, 8, 0}, {646, 6, 10, 0}, {-16, 9, LOW, 0}, {1670, 9, 32, 0},
    {0, 2, OOB, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB9[] = {
    {-31, 8, 4, 0}, {-15, 9, 2, 0}, {-11, 8, 2, 0},   {-7, 9, 1, 0},    {-5, 7, 1, 0},
    {-3, 4, 1, 0},  {-1, 3, 1, 0},  {1, 3, 1, 0},     {3, 5, 1, 0},     {5, 6, 1, 0},
    {7, 3, 5, 0},   {39, 4, 5, 0},  {71, 4, 6, 0},    {135, 5, 7, 0},   {263, 5, 8, 0},
    {519, 6, 8, 0}, {775, 7, 9, 0}, {1287, 6, 11, 0}, {-32, 9, LOW, 0}, {3335, 9, 32, 0},
    {0, 2, OOB, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB10[] = {
    {-21, 7, 4, 0}, {-5, 8, 0, 0},    {-4, 7, 0, 0},    {-3, 5, 0, 0},    {-2, 2, 2, 0},
    {2, 5, 0, 0},   {3, 6, 0, 0},     {4, 7, 0, 0},     {5, 8, 0, 0},     {6, 2, 6, 0},
    {70, 5, 5, 0},  {102, 6, 5, 0},   {134, 6, 6, 0},   {198, 6, 7, 0},   {326, 6, 8, 0},
    {582, 6, 9, 0}, {1094, 6, 10, 0}, {2118, 7, 11, 0}, {-22, 8, LOW, 0}, {4166, 8, 32, 0},
    {0, 2, OOB, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB11[] = {
    {1, 1, 0, 0},  {2, 2, 1, 0},  {4, 4, 0, 0},    {5, 4, 1, 0},  {7, 5, 1, 0},
    {9, 5, 2, 0},  {13, 6, 2, 0}, {17, 7, 2, 0},   {21, 7, 3, 0}, {29, 7, 4, 0},
    {45, 7, 5, 0}, {77, 7, 6, 0}, {141, 7, 32, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB12[] = {
    {1, 1, 0, 0},  {2, 2, 0, 0},  {3, 3, 1, 0},   {5, 5, 0, 0},  {6, 5, 1, 0},
    {8, 6, 1, 0},  {10, 7, 0, 0}, {11, 7, 1, 0},  {13, 7, 2, 0}, {17, 7, 3, 0},
    {25, 7, 4, 0}, {41, 8, 5, 0}, {73, 8, 32, 0}, {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB13[] = {
    {1, 1, 0, 0},  {2, 3, 0, 0},  {3, 4, 0, 0},    {4, 5, 0, 0},  {5, 4, 1, 0},
    {7, 3, 3, 0},  {15, 6, 1, 0}, {17, 6, 2, 0},   {21, 6, 3, 0}, {29, 6, 4, 0},
    {45, 6, 5, 0}, {77, 7, 6, 0}, {141, 7, 32, 0}, {0, 0, EOT, 0}};
// Has no open-ended range: it codes just -2 to 2, with no extra bits. 0 takes the code 0, and -2
// takes 100.
const JBIG2HuffmanTableRow kTableB14[] = {{-2, 3, 0, 0}, {-1, 3, 0, 0}, {0, 1, 0, 0},
                                          {1, 3, 0, 0},  {2, 3, 0, 0},  {0, 0, EOT, 0}};
const JBIG2HuffmanTableRow kTableB15[] = {
    {-24, 7, 4, 0}, {-8, 6, 2, 0},    {-4, 5, 1, 0},  {-2, 4, 0, 0}, {-1, 3, 0, 0},
    {0, 1, 0, 0},   {1, 3, 0, 0},     {2, 4, 0, 0},   {3, 5, 1, 0},  {5, 6, 2, 0},
    {9, 7, 4, 0},   {-25, 7, LOW, 0}, {25, 7, 32, 0}, {0, 0, EOT, 0}};

// Holds writable copies of the constant tables, because buildTable sorts and fills rows in place.
struct StandardTables {
  StandardTables() {
    const JBIG2HuffmanTableRow *src[15] = {kTableB1,  kTableB2,  kTableB3,  kTableB4,  kTableB5,
                                           kTableB6,  kTableB7,  kTableB8,  kTableB9,  kTableB10,
                                           kTableB11, kTableB12, kTableB13, kTableB14, kTableB15};
    for (int i = 0; i < 15; ++i) {
      uint32_t n = 0;
      while (src[i][n].rangeLen != EOT) ++n;
      // The extra row copies the end marker that buildTable expects at index n. Its result can be
      // ignored, as no length above exceeds 9.
      tables[i].assign(src[i], src[i] + n + 1);
      JBIG2HuffmanReader::buildTable(tables[i].data(), n);
    }
  }
  std::vector<JBIG2HuffmanTableRow> tables[15];
};

}  // namespace

// n must be from 1 to 15. The tables are built on the first call and shared by later ones; the
// pointer stays owned here and must not be freed.
const JBIG2HuffmanTableRow *jbig2StandardTable(int n) {
  static const StandardTables standard;
  return standard.tables[n - 1].data();
}

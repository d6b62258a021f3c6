/*
 * Runs PredictorDecoder on small in-memory rows and compares the decoded bytes with the expected
 * ones. RawFilter feeds it the still-predicted bytes, and decode collects the rows it hands out
 * until none is left. For PNG, pngEncode builds the input from random rows; the TIFF test packs
 * its differences bit by bit next to the plain samples. Hand-written rows cover cut-off data, and
 * the last test checks only which geometries ok() accepts.
 */
#include "stream/PredictorDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "StreamTestUtil.h"

namespace {

// Hands its source's bytes out as the raw (pre-predictor) data.
class RawFilter : public FilterStream {
 public:
  explicit RawFilter(Stream *src) : FilterStream(src) {}
  // The filter owns the stream passed to it, so a source must come from new and not be shared.
  ~RawFilter() override { delete str_; }
  StreamKind getKind() override { return strWeird; }
  void reset() override { str_->reset(); }
  int readByte() override { return str_->getChar(); }
  int peekByte() override { return str_->lookChar(); }
  int readRawByte() override { return str_->getChar(); }
  bool isBinary(bool) override { return true; }
};

std::string decode(const std::string &raw, int predictor, int columns, int colors, int bits,
                   int passes = 1) {
  RawFilter src(streamtest::memStream(raw));
  // pred works through a pointer to src, so src is declared first and outlives it.
  PredictorDecoder pred(&src, predictor, columns, colors, bits);
  EXPECT_TRUE(pred.ok());
  std::string out;
  for (int pass = 0; pass < passes; ++pass) {
    // The source is rewound before the decoder on every pass, so a second pass starts again from
    // the first raw byte.
    src.reset();
    pred.reset();
    while (pred.nextRow()) {
      out.append(reinterpret_cast<const char *>(pred.rowData()), pred.rowLength());
    }
  }
  return out;
}

// Ties go to a, then b, then c. With a=8, b=11, c=10, p is 9 and pa and pc are both 1, so a is
// chosen.
int paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// PNG-filters rows of rowLen bytes (bpp bytes per pixel) with the given
// types, as an encoder does.
std::string pngEncode(const std::string &rows, int rowLen, int bpp, const std::vector<int> &types) {
  std::string out;
  // The row above the first one counts as zeros.
  std::string prev(rowLen, '\0');
  for (size_t r = 0; r * rowLen < rows.size(); ++r) {
    std::string cur = rows.substr(r * rowLen, rowLen);
    // The types repeat when there are more rows than types.
    int t = types[r % types.size()];
    out += static_cast<char>(t);
    for (int i = 0; i < rowLen; ++i) {
      int x = static_cast<uint8_t>(cur[i]);
      // Neighbours come from the unfiltered rows, since a decoder has the restored bytes at that
      // point. The first pixel has no left neighbour and uses 0.
      int a = i >= bpp ? static_cast<uint8_t>(cur[i - bpp]) : 0;
      int b = static_cast<uint8_t>(prev[i]);
      int c = i >= bpp ? static_cast<uint8_t>(prev[i - bpp]) : 0;
      int p = t == 1 ? a : t == 2 ? b : t == 3 ? (a + b) / 2 : t == 4 ? paeth(a, b, c) : 0;
      // The difference wraps modulo 256: x=3 with p=5 is stored as 254.
      out += static_cast<char>(x - p);
    }
    prev = cur;
  }
  return out;
}

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace

TEST(PredictorDecoderTest, PngRowTypes) {
  for (int bpp : {1, 3, 4}) {
    int columns = 5;
    std::string rows = randomBytes(columns * bpp * 12, bpp);
    std::string enc = pngEncode(rows, columns * bpp, bpp, {0, 1, 2, 3, 4, 4, 3, 2, 1});
    // Predictors 15 and 12 both decode the same mixed rows, because the type byte of each row
    // picks the filter.
    EXPECT_EQ(decode(enc, 15, columns, bpp, 8), rows) << bpp;
    // Reading twice after a reset gives the same bytes.
    EXPECT_EQ(decode(enc, 12, columns, bpp, 8, 2), rows + rows) << bpp;
  }
}

TEST(PredictorDecoderTest, PngEdgeRows) {
  using streamtest::bytes;
  // Up on the first row adds zeros; a type byte above 4 copies the row.
  EXPECT_EQ(decode(bytes({2, 1, 2, 3, 7, 9, 8, 7}), 12, 3, 1, 8), bytes({1, 2, 3, 9, 8, 7}));
  // A row that ends after its type byte gives nothing.
  EXPECT_EQ(decode(bytes({0, 1, 2, 3, 0}), 12, 3, 1, 8), bytes({1, 2, 3}));
  // A row cut short keeps the rest of the row before it.
  EXPECT_EQ(decode(bytes({0, 1, 2, 3, 0, 5}), 12, 3, 1, 8), bytes({1, 2, 3, 5, 2, 3}));
}

TEST(PredictorDecoderTest, TiffAtEveryDepth) {
  using streamtest::bytes;
  EXPECT_EQ(decode(bytes({10, 20, 30, 1, 2, 3}), 2, 2, 3, 8), bytes({10, 20, 30, 11, 22, 33}));
  for (int bits : {1, 2, 4, 16}) {
    const int colors = 2, columns = 7;
    std::mt19937 rng(bits);
    const uint32_t mask = (1u << bits) - 1;
    int rowBits = columns * colors * bits;
    // Rows are padded to whole bytes: at 1 bit, 14 bits take 2 bytes. The two spare bits stay zero
    // in both strings, so the decoder must give zeros there too.
    int rowBytes = (rowBits + 7) / 8;
    std::string decoded, encoded;
    for (int row = 0; row < 4; ++row) {
      std::vector<uint32_t> samples(columns * colors);
      for (auto &s : samples) s = rng() & mask;
      std::string d(rowBytes, '\0'), e(rowBytes, '\0');
      for (int i = 0; i < columns * colors; ++i) {
        uint32_t left = i >= colors ? samples[i - colors] : 0;
        // Differences wrap within the sample width: at 2 bits, sample 1 after 3 gives 2, and 3 + 2
        // masked is 1 again.
        uint32_t diff = (samples[i] - left) & mask;
        for (int b = 0; b < bits; ++b) {
          int pos = i * bits + b;
          // Samples are packed high bit first, which also puts the high byte of a 16-bit sample
          // first.
          int shift = 7 - pos % 8;
          d[pos / 8] =
              static_cast<char>(d[pos / 8] | (((samples[i] >> (bits - 1 - b)) & 1) << shift));
          e[pos / 8] = static_cast<char>(e[pos / 8] | (((diff >> (bits - 1 - b)) & 1) << shift));
        }
      }
      decoded += d;
      encoded += e;
    }
    EXPECT_EQ(decode(encoded, 2, columns, colors, bits), decoded) << bits << " bits";
  }
}

TEST(PredictorDecoderTest, RefusedGeometry) {
  RawFilter src(streamtest::memStream(""));
  struct Case {
    int columns, colors, bits;
  } cases[] = {{0, 1, 8}, {1, 33, 8},         {1, 1, 17},
               {1, 1, 0}, {0x7fffffff, 1, 8}, {0x10000000, 2, 16}};
  for (const Case &c : cases) {
    PredictorDecoder pred(&src, 12, c.columns, c.colors, c.bits);
    EXPECT_FALSE(pred.ok()) << c.columns << " " << c.colors << " " << c.bits;
  }
  // Predictor 5 is neither TIFF (2) nor PNG (10 to 15), yet ok() holds for it with a valid
  // geometry.
  PredictorDecoder passThrough(&src, 5, 4, 1, 8);
  EXPECT_TRUE(passThrough.ok());
}

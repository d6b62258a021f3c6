#include "stream/FlateStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "stream/EmbedStream.h"
#include "stream/MemStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Compresses with the system zlib; flushEvery > 0 cuts the input into chunks
// with the given flush mode between them.
Bytes zlibCompress(const Bytes &data, int level, int strategy = Z_DEFAULT_STRATEGY,
                   size_t flushEvery = 0, int flush = Z_SYNC_FLUSH, int windowBits = 15) {
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 64 +
            (flushEvery ? 16 * (data.size() / flushEvery + 1) : 0));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  size_t pos = 0;
  do {
    size_t n = flushEvery ? std::min(flushEvery, data.size() - pos) : data.size() - pos;
    z.next_in = const_cast<uint8_t *>(data.data() + pos);
    z.avail_in = static_cast<uInt>(n);
    pos += n;
    int mode = pos == data.size() ? Z_FINISH : flush;
    int rc = deflate(&z, mode);
    EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END);
  } while (pos < data.size());
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Reads a stream to its end with getChar (the window path).
Bytes readAll(Stream *s) {
  Bytes out;
  int c;
  while ((c = s->getChar()) >= 0) out.push_back(static_cast<uint8_t>(c));
  return out;
}

Bytes decodeFlate(const Bytes &enc, int predictor = 1, int columns = 1, int colors = 1,
                  int bits = 8) {
  PdfObject none;
  none.initNull();
  FlateStream s(new MemStream(reinterpret_cast<const char *>(enc.data()), 0,
                              static_cast<uint32_t>(enc.size()), &none),
                predictor, columns, colors, bits);
  s.reset();
  Bytes out = readAll(&s);
  s.close();
  return out;
}

Bytes textData(size_t n) {
  static const char *words[] = {"stream ",     "endobj ", "BT ",       "/F1 12 Tf ",
                                "(Hello) Tj ", "ET\n",    "0 0 1 rg ", "q 1 0 0 1 72 720 cm ",
                                "Q "};
  Bytes out;
  std::mt19937 rng(7);
  while (out.size() < n) {
    const char *w = words[rng() % 9];
    out.insert(out.end(), w, w + strlen(w));
  }
  out.resize(n);
  return out;
}

Bytes randomData(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto &b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Writes DEFLATE bits lowest first, for hand-made blocks.
struct BitWriter {
  BitWriter() : bytes(2) {
    bytes[0] = 0x78;  // the zlib header of the default level
    bytes[1] = 0x9c;
  }
  Bytes bytes;
  uint32_t acc = 0;
  int n = 0;
  void put(uint32_t v, int bits) {
    for (int i = 0; i < bits; ++i) {
      acc |= ((v >> i) & 1) << n;
      if (++n == 8) flushByte();
    }
  }
  // Huffman codes go most significant bit first.
  void putCode(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) put((code >> i) & 1, 1);
  }
  void flushByte() {
    bytes.push_back(static_cast<uint8_t>(acc));
    acc = 0;
    n = 0;
  }
  void align() {
    if (n) flushByte();
  }
  // Fixed-code literal/length symbol.
  void fixedLit(int sym) {
    if (sym < 144)
      putCode(0x30 + sym, 8);
    else if (sym < 256)
      putCode(0x190 + sym - 144, 9);
    else if (sym < 280)
      putCode(sym - 256, 7);
    else
      putCode(0xc0 + sym - 280, 8);
  }
  Bytes finish() {
    align();
    return bytes;
  }
};

}  // namespace

TEST(FlateStreamTest, MatchesZlibAcrossLevelsAndStrategies) {
  struct Case {
    int level, strategy;
  } cases[] = {{0, Z_DEFAULT_STRATEGY},
               {1, Z_DEFAULT_STRATEGY},
               {6, Z_DEFAULT_STRATEGY},
               {9, Z_DEFAULT_STRATEGY},
               {6, Z_FIXED},
               {6, Z_HUFFMAN_ONLY},
               {6, Z_RLE}};
  Bytes text = textData(300000);
  Bytes mixed = textData(50000);
  Bytes noise = randomData(70000, 3);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  Bytes tail = textData(40000);
  mixed.insert(mixed.end(), tail.begin(), tail.end());
  for (const Case &c : cases) {
    for (const Bytes *data : {&text, &mixed}) {
      Bytes enc = zlibCompress(*data, c.level, c.strategy);
      EXPECT_EQ(decodeFlate(enc), *data) << "level " << c.level << " strategy " << c.strategy;
    }
  }
}

TEST(FlateStreamTest, SmallWindowsAreAccepted) {
  // The window-size bits of the header are not checked.
  Bytes data = textData(40000);
  for (int windowBits : {9, 10, 12, 14}) {
    Bytes enc = zlibCompress(data, 9, Z_DEFAULT_STRATEGY, 0, Z_NO_FLUSH, windowBits);
    EXPECT_EQ(decodeFlate(enc), data) << windowBits;
  }
}

TEST(FlateStreamTest, StoredBlockAfterCompressedBlockUsesBufferedBytes) {
  // A sync flush ends each chunk with an empty stored block right after a
  // compressed one; random chunks in between come out as stored blocks.
  Bytes data = textData(20000);
  Bytes noise = randomData(5000, 9);
  data.insert(data.begin() + 7000, noise.begin(), noise.end());
  for (size_t chunk : {1u, 7u, 100u, 4096u}) {
    Bytes enc = zlibCompress(data, 6, Z_DEFAULT_STRATEGY, chunk, Z_SYNC_FLUSH);
    EXPECT_EQ(decodeFlate(enc), data) << "sync flush every " << chunk;
    enc = zlibCompress(data, 6, Z_DEFAULT_STRATEGY, chunk, Z_FULL_FLUSH);
    EXPECT_EQ(decodeFlate(enc), data) << "full flush every " << chunk;
  }
}

TEST(FlateStreamTest, ReadersAgree) {
  Bytes data = textData(150000);
  Bytes enc = zlibCompress(data, 6);
  PdfObject none;
  none.initNull();
  FlateStream s(new MemStream(reinterpret_cast<const char *>(enc.data()), 0,
                              static_cast<uint32_t>(enc.size()), &none),
                1, 1, 1, 8);
  // readByte, peekByte and readBlock mixed, twice over after reset.
  for (int pass = 0; pass < 2; ++pass) {
    s.reset();
    Bytes out;
    uint8_t block[777];
    while (true) {
      int p = s.peekByte();
      int c = s.readByte();
      ASSERT_EQ(p, c);
      if (c < 0) break;
      out.push_back(static_cast<uint8_t>(c));
      int n = s.readBlock(block, sizeof block);
      out.insert(out.end(), block, block + n);
    }
    EXPECT_EQ(out, data);
  }
}

TEST(FlateStreamTest, BadHeadersReadAsEmpty) {
  Bytes good = zlibCompress(textData(100), 6);
  Bytes badMethod = good;
  badMethod[0] = 0x79;
  Bytes badCheck = good;
  badCheck[1] ^= 1;
  Bytes dict = {0x78, 0xbb, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};  // FDICT set, check valid
  ASSERT_EQ((0x78 * 256 + 0xbb) % 31, 0);
  EXPECT_TRUE(decodeFlate(badMethod).empty());
  EXPECT_TRUE(decodeFlate(badCheck).empty());
  EXPECT_TRUE(decodeFlate(dict).empty());
  EXPECT_TRUE(decodeFlate({0x78}).empty());
}

TEST(FlateStreamTest, TruncatedDataGivesPrefix) {
  Bytes data = textData(100000);
  Bytes enc = zlibCompress(data, 9);
  for (size_t cut : {size_t{3}, enc.size() / 3, enc.size() / 2, enc.size() - 6}) {
    Bytes part(enc.begin(), enc.begin() + cut);
    Bytes out = decodeFlate(part);
    ASSERT_LE(out.size(), data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << "cut at " << cut;
    if (cut > enc.size() / 3) {
      EXPECT_GT(out.size(), 0u);
    }
  }
}

TEST(FlateStreamTest, HandMadeBlocks) {
  // Stored "abc", an empty stored block, then a final fixed block with a
  // literal, a copy at distance 1 of length 10, and length codes 285-287.
  BitWriter w;
  w.put(0, 1);
  w.put(0, 2);
  w.align();
  for (uint8_t b : Bytes{3, 0, 0xfc, 0xff, 'a', 'b', 'c'}) w.put(b, 8);
  w.put(0, 1);
  w.put(0, 2);
  w.align();
  for (uint8_t b : {0, 0, 0xff, 0xff}) w.put(b, 8);
  w.put(1, 1);
  w.put(1, 2);
  w.fixedLit('x');
  w.fixedLit(264);  // length 10
  w.putCode(0, 5);  // distance 1
  for (int sym : {285, 286, 287}) {
    w.fixedLit(sym);  // 258 each
    w.putCode(0, 5);
  }
  w.fixedLit(256);
  Bytes out = decodeFlate(w.finish());
  std::string expect = "abc" + std::string(11 + 3 * 258, 'x');
  EXPECT_EQ(std::string(out.begin(), out.end()), expect);
}

TEST(FlateStreamTest, DistanceReachesBackFullWindow) {
  // 32768 stored bytes, then a copy from exactly 32768 back.
  Bytes data = randomData(32768, 5);
  BitWriter w;
  w.put(0, 3);
  w.align();
  for (uint8_t b : {0x00, 0x80, 0xff, 0x7f}) w.put(b, 8);
  for (uint8_t b : data) w.put(b, 8);
  w.put(1, 1);
  w.put(1, 2);
  w.fixedLit(285);
  w.putCode(29, 5);
  w.put(8191, 13);  // distance 24577 + 8191 = 32768
  w.fixedLit(256);
  Bytes out = decodeFlate(w.finish());
  ASSERT_EQ(out.size(), 32768u + 258u);
  EXPECT_TRUE(std::equal(out.begin() + 32768, out.end(), data.begin()));
}

namespace {

// A dynamic block header with the given code lengths for literal/length and
// distance codes, written with a code-length code of all 5-bit... lengths
// sent as plain 0-15 symbols through a code-length code where symbols 0-15
// each have length 4 and 16-18 are unused.
void putDynamicHeader(BitWriter &w, const std::vector<int> &litLens,
                      const std::vector<int> &distLens, int hclenField = 15) {
  w.put(static_cast<uint32_t>(litLens.size() - 257), 5);
  w.put(static_cast<uint32_t>(distLens.size() - 1), 5);
  w.put(static_cast<uint32_t>(hclenField), 4);
  // Order: 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1 15.
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int i = 0; i < hclenField + 4; ++i) w.put(order[i] >= 16 ? 0 : 4, 3);
  // With 16 symbols of length 4 the code of symbol s is s itself.
  for (int l : litLens) w.putCode(static_cast<uint32_t>(l), 4);
  for (int l : distLens) w.putCode(static_cast<uint32_t>(l), 4);
}

}  // namespace

TEST(FlateStreamTest, DynamicHeaderLimits) {
  // 288 literal/length lengths and 19 code-length lengths are accepted:
  // literals 'a' and 'b' (length 1 each... one bit) plus end of block.
  {
    std::vector<int> lit(288, 0);
    lit['a'] = 2;
    lit['b'] = 2;
    lit[256] = 2;
    std::vector<int> dist(1, 0);
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    putDynamicHeader(w, lit, dist);
    // Codes: 'a' = 00, 'b' = 01, 256 = 10.
    w.putCode(0, 2);
    w.putCode(1, 2);
    w.putCode(0, 2);
    w.putCode(2, 2);
    EXPECT_EQ(decodeFlate(w.finish()), (Bytes{'a', 'b', 'a'}));
  }
  // 31 or 32 distance codes end the data.
  for (int hdist : {31, 32}) {
    std::vector<int> lit(257, 0);
    lit['a'] = 1;
    lit[256] = 1;
    std::vector<int> dist(hdist, 0);
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    putDynamicHeader(w, lit, dist);
    w.putCode(0, 1);
    w.putCode(1, 1);
    EXPECT_TRUE(decodeFlate(w.finish()).empty()) << hdist;
  }
}

TEST(FlateStreamTest, OversubscribedCodeEndsDataIncompleteCodeWorks) {
  // Oversubscribed: three codes of length 1.
  {
    BitWriter w;
    w.put(0, 1);
    w.put(0, 2);
    w.align();
    for (uint8_t b : Bytes{2, 0, 0xfd, 0xff, 'o', 'k'}) w.put(b, 8);
    std::vector<int> lit(257, 0);
    lit['a'] = 1;
    lit['b'] = 1;
    lit[256] = 1;
    w.put(1, 1);
    w.put(2, 2);
    putDynamicHeader(w, lit, {0});
    w.putCode(0, 1);
    EXPECT_EQ(decodeFlate(w.finish()), (Bytes{'o', 'k'}));
  }
  // Incomplete: 'a' = 00, 256 = 01, codes 1x unused.  Meeting an unused
  // code ends the data after what came before.
  {
    std::vector<int> lit(257, 0);
    lit['a'] = 2;
    lit[256] = 2;
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    putDynamicHeader(w, lit, {0});
    w.putCode(0, 2);
    w.putCode(0, 2);
    w.putCode(3, 2);
    w.putCode(0, 2);
    EXPECT_EQ(decodeFlate(w.finish()), (Bytes{'a', 'a'}));
  }
}

TEST(FlateStreamTest, PngPredictorRows) {
  // Predictor 12 (Up), 3 columns: rows of a type byte and three bytes.
  Bytes rows = {2, 1, 2, 3, 2, 1, 1, 1, 0, 9, 9, 9};
  Bytes enc = zlibCompress(rows, 6);
  EXPECT_EQ(decodeFlate(enc, 12, 3), (Bytes{1, 2, 3, 2, 3, 4, 9, 9, 9}));
}

TEST(FlateStreamTest, LeavesSourceAtEndOfData) {
  // Over a window-less source (an inline image's window on its content
  // stream), and over a memory source read in runs, decoding takes no bytes
  // past the deflate data's last byte.
  Bytes data = textData(50000);
  Bytes enc = zlibCompress(data, 6);
  size_t deflateEnd = enc.size() - 4;  // the Adler-32 trailer is not read
  enc.insert(enc.end(), {'E', 'I', ' ', 'Q'});
  PdfObject none;
  none.initNull();
  MemStream parent(reinterpret_cast<const char *>(enc.data()), 0, static_cast<uint32_t>(enc.size()),
                   &none);
  parent.reset();
  none.initNull();
  FlateStream s(new EmbedStream(&parent, &none, false, 0), 1, 1, 1, 8);
  s.reset();
  EXPECT_EQ(readAll(&s), data);
  EXPECT_LE(parent.getPosition(), deflateEnd);
  EXPECT_GE(parent.getPosition(), deflateEnd - 1);

  none.initNull();
  auto *mem = new MemStream(reinterpret_cast<const char *>(enc.data()), 0,
                            static_cast<uint32_t>(enc.size()), &none);
  FlateStream direct(mem, 1, 1, 1, 8);
  direct.reset();
  EXPECT_EQ(readAll(&direct), data);
  EXPECT_LE(mem->getPosition(), deflateEnd);
  EXPECT_GE(mem->getPosition(), deflateEnd - 1);
}

#include "stream/ArithmeticDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "StreamTestUtil.h"
#include "support/MQEncoder.h"

using streamtest::memStreamOver;
using testsupport::MQEncoder;

namespace {

// The published test sequence for the MQ coder: 256 decisions under one
// context and the code stream they give.
const std::vector<uint8_t> kTestBits = {
    0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA,
    0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7, 0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
const std::vector<uint8_t> kTestCode = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                        0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                        0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};

int testBit(int i) {
  return (kTestBits[i >> 3] >> (7 - (i & 7))) & 1;
}

// A decoder reading data from its start, as JBIG2 does.
struct Reader {
  explicit Reader(const std::vector<uint8_t> &data) : bytes(data), str(memStreamOver(bytes)) {
    dec.setStream(str.get());
    str->reset();
    dec.start();
  }
  std::vector<uint8_t> bytes;
  std::unique_ptr<Stream> str;
  ArithmeticDecoder dec;
};

}  // namespace

TEST(ArithmeticDecoderTest, PublishedSequence) {
  MQEncoder enc;
  MQEncoder::Contexts ecx(1);
  for (int i = 0; i < 256; ++i) enc.encodeBit(ecx, 0, testBit(i));
  EXPECT_EQ(enc.finish(), kTestCode);

  Reader r(kTestCode);
  ArithmeticContextTable cx(1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(r.dec.readBit(0, &cx), testBit(i)) << "decision " << i;

  // The same from the bytes in memory, with a bare context state.
  ArithmeticDecoder dec;
  dec.setData(kTestCode.data(), kTestCode.size());
  dec.start();
  uint8_t state = 0;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(dec.readBit(&state), testBit(i)) << "decision " << i;
}

TEST(ArithmeticDecoderTest, IntegersAndOutOfBand) {
  // Range edges of every prefix, signs, and out of band (sign 1, value 0).
  const int values[] = {0,    1,    3,    4,  19, 20,    83,     84,      339,        340,
                        4435, 4436, 4437, -1, -4, -4436, 100000, -100000, 2000000000, -2000000000};
  MQEncoder enc;
  MQEncoder::Contexts ecx(512);
  for (int v : values) {
    enc.encodeInteger(ecx, v);
    enc.encodeOOB(ecx);
  }
  Reader r(enc.finish());
  ArithmeticContextTable cx(512);
  for (int v : values) {
    int out = 12345;
    ASSERT_TRUE(r.dec.readInteger(&out, &cx));
    EXPECT_EQ(out, v);
    EXPECT_FALSE(r.dec.readInteger(&out, &cx)) << "after " << v;
  }
}

TEST(ArithmeticDecoderTest, SymbolIds) {
  MQEncoder enc;
  MQEncoder::Contexts ecx(1 << 6);
  const uint32_t ids[] = {0, 31, 17, 1, 30};
  for (uint32_t id : ids) enc.encodeSymbolId(ecx, 5, id);
  std::vector<uint8_t> code = enc.finish();
  Reader r(code);
  ArithmeticContextTable cx(1 << 6);
  for (uint32_t id : ids) EXPECT_EQ(r.dec.readSymbolId(5, &cx), id);

  // Code length 0 reads nothing; a length the table cannot hold gives 0.
  Reader z(code);
  ArithmeticContextTable fresh(1 << 6);
  int before = z.dec.getBytesRead();
  EXPECT_EQ(z.dec.readSymbolId(0, &fresh), 0u);
  EXPECT_EQ(z.dec.readSymbolId(6, &fresh), 0u);
  EXPECT_EQ(z.dec.readSymbolId(32, &fresh), 0u);
  EXPECT_EQ(z.dec.getBytesRead(), before);
  EXPECT_EQ(z.dec.readSymbolId(5, &fresh), ids[0]);
}

TEST(ArithmeticDecoderTest, MarkerEndsFreeDataButIsDataWithLimit) {
  // A marker after two data bytes.  Reading freely the decoder stops taking
  // bytes at the marker; with the length limit it reads on through it.
  std::vector<uint8_t> data = {0x12, 0x34, 0xFF, 0xAC, 0x55, 0x66, 0x77, 0x88, 0x99};
  Reader r(data);
  ArithmeticContextTable cx(1);
  for (int i = 0; i < 200; ++i) r.dec.readBit(0, &cx);
  EXPECT_EQ(r.dec.getBytesRead(), 4);

  std::unique_ptr<Stream> str(memStreamOver(data));
  str->reset();
  ArithmeticDecoder dec;
  dec.setStream(str.get());
  dec.setLimitLength(true);
  dec.setDataLength(static_cast<int>(data.size()));
  dec.start();
  for (int i = 0; i < 200; ++i) dec.readBit(0, &cx);
  EXPECT_EQ(dec.getBytesRead(), static_cast<int>(data.size()));
}

TEST(ArithmeticDecoderTest, RestartContinuesAcrossSegments) {
  // Random decisions under a few contexts, cut into two segments.  The first
  // segment's decoder runs until it has taken 0 to 3 filler bytes past its
  // end, then restarts into the second; every decision must match decoding
  // the joined data.
  std::mt19937 rng(7);
  std::vector<int> bits(4000);
  std::vector<uint32_t> ctxs(bits.size());
  MQEncoder enc;
  MQEncoder::Contexts ecx(4);
  for (size_t i = 0; i < bits.size(); ++i) {
    ctxs[i] = rng() % 4;
    bits[i] = (rng() % 8) < (ctxs[i] + 1) ? 1 : 0;
    enc.encodeBit(ecx, ctxs[i], bits[i]);
  }
  std::vector<uint8_t> code = enc.finish();
  const int total = static_cast<int>(code.size());

  for (int cut : {40, 97, 150}) {
    for (int fillers = 0; fillers <= 3; ++fillers) {
      // The number of decisions after which the free decoder has read
      // cut + fillers bytes.
      size_t first = 0;
      {
        Reader probe(code);
        ArithmeticContextTable cx(4);
        while (first < bits.size() && probe.dec.getBytesRead() < cut + fillers) {
          probe.dec.readBit(ctxs[first++], &cx);
        }
        ASSERT_EQ(probe.dec.getBytesRead(), cut + fillers);
      }
      std::unique_ptr<Stream> str(memStreamOver(code));
      str->reset();
      ArithmeticDecoder dec;
      dec.setStream(str.get());
      dec.setLimitLength(true);
      dec.setDataLength(cut);
      dec.start();
      ArithmeticContextTable cx(4);
      size_t i = 0;
      for (; i < first; ++i) ASSERT_EQ(dec.readBit(ctxs[i], &cx), bits[i]);
      dec.restart(total - cut);
      for (; i < bits.size(); ++i) {
        ASSERT_EQ(dec.readBit(ctxs[i], &cx), bits[i])
            << "cut " << cut << " fillers " << fillers << " decision " << i;
      }
    }
  }
}

TEST(ArithmeticDecoderTest, ContextTables) {
  ArithmeticContextTable t(3);
  t.setEntry(1, 46, 1);
  t.setEntry(7, 5, 1);  // outside the table: ignored
  std::unique_ptr<ArithmeticContextTable> c(t.copy());
  EXPECT_EQ(c->getSize(), 3);

  // State 46 is the fixed state: Qe 0x5601 with MPS 1 decodes fill (0xFF
  // bytes) as an even split, whereas a fresh context decodes MPS 0 first.
  ArithmeticContextTable fresh(3);
  fresh.copyFrom(c.get());
  std::vector<uint8_t> ff(8, 0xFF);
  Reader a(ff), b(ff);
  std::vector<int> fromCopy, fromOriginal;
  for (int i = 0; i < 16; ++i) {
    fromCopy.push_back(a.dec.readBit(1, &fresh));
    fromOriginal.push_back(b.dec.readBit(1, &t));
  }
  EXPECT_EQ(fromCopy, fromOriginal);
  t.reset();
  Reader z(kTestCode);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(z.dec.readBit(2, &t), testBit(i));
}

TEST(ArithmeticDecoderTest, ByteRangeDecodesAsTheLimitedStream) {
  // Random bytes hold markers (0xFF above 0x8F) and stuffed 0xFF bytes.  A
  // byte range of them decodes as a stream limited to their length: markers
  // are data, and past the end comes fill.  Lengths 0 and 1 reach the end at
  // the start.  The range-only decision on wider states decodes the same.
  std::mt19937 rng(11);
  std::vector<uint8_t> data(300);
  for (uint8_t &b : data) b = static_cast<uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
  for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{57}, data.size()}) {
    std::vector<uint8_t> bytes(data.begin(), data.begin() + static_cast<ptrdiff_t>(length));
    std::unique_ptr<Stream> str(memStreamOver(bytes));
    str->reset();
    ArithmeticDecoder limited;
    limited.setStream(str.get());
    limited.setLimitLength(true);
    limited.setDataLength(static_cast<int>(length));
    limited.start();
    ArithmeticDecoder range, wide;
    range.setData(bytes.data(), bytes.size());
    range.start();
    wide.setData(bytes.data(), bytes.size());
    wide.start();
    ArithmeticContextTable a(8), b(8);
    uint32_t wideStates[8] = {};
    for (int i = 0; i < 6000; ++i) {
      uint32_t context = rng() % 8;
      int bit = limited.readBit(context, &a);
      ASSERT_EQ(range.readBit(context, &b), bit) << "length " << length << " decision " << i;
      ASSERT_EQ(wide.readRangeBit(&wideStates[context]), bit)
          << "length " << length << " decision " << i;
    }
  }
}

TEST(ArithmeticDecoderTest, CopyContinuesFromTheSamePosition) {
  // Loops decode on a copy and hand it back: the copy goes on where the
  // original stood, for a range and for a stream source alike.
  MQEncoder enc;
  MQEncoder::Contexts ecx(2);
  std::mt19937 rng(3);
  std::vector<int> bits(2000);
  for (size_t i = 0; i < bits.size(); ++i) {
    bits[i] = rng() % 3 == 0;
    enc.encodeBit(ecx, i & 1, bits[i]);
  }
  std::vector<uint8_t> code = enc.finish();
  for (bool fromRange : {true, false}) {
    Reader r(code);
    ArithmeticDecoder dec;
    if (fromRange) {
      dec.setData(code.data(), code.size());
      dec.start();
    } else {
      dec = r.dec;
    }
    ArithmeticContextTable cx(2);
    size_t i = 0;
    for (; i < 700; ++i) ASSERT_EQ(dec.readBit(i & 1, &cx), bits[i]);
    ArithmeticDecoder local = dec;
    for (; i < 1400; ++i) ASSERT_EQ(local.readBit(i & 1, &cx), bits[i]);
    dec = local;
    for (; i < bits.size(); ++i) ASSERT_EQ(dec.readBit(i & 1, &cx), bits[i]) << fromRange;
  }
}

#include "stream/BufferedStream.h"

#include <gtest/gtest.h>

#include <string>

#include "StreamTestUtil.h"

using streamtest::memStream;
using streamtest::readRest;

namespace {

// A filter on the shared read path: hands its source out in runs of at most
// runLength bytes, each byte incremented, and counts its refills.
class IncrementStream : public BufferedStream<IncrementStream> {
 public:
  IncrementStream(Stream *source, int runLength) : BufferedStream(source), runLength_(runLength) {}
  ~IncrementStream() override { delete str_; }

  StreamKind getKind() override { return strWeird; }
  void reset() override {
    str_->reset();
    clearWindow();
    fills_ = 0;
  }
  bool isBinary(bool) override { return str_->isBinary(true); }
  int fills() const { return fills_; }

 private:
  friend class BufferedStream<IncrementStream>;

  bool fillBuf() {
    int n = str_->readBlock(run_, runLength_);
    if (n <= 0) return false;
    for (int i = 0; i < n; ++i) ++run_[i];
    ++fills_;
    setWindow(run_, n);
    return true;
  }

  int runLength_;
  uint8_t run_[16];
  int fills_ = 0;
};

TEST(BufferedStreamTest, ReadersAgreeAcrossRefills) {
  // Every reader takes bytes across run boundaries the same way, and the end
  // of data stays the end.
  const std::string in = "0123456789abcdefghij";  // 20 bytes, runs of 3
  IncrementStream s(memStream(in), 3);
  s.reset();
  EXPECT_EQ(s.lookChar(), '1');
  EXPECT_EQ(s.peekByte(), '1');
  EXPECT_EQ(s.getChar(), '1');
  EXPECT_EQ(s.readByte(), '2');
  uint8_t block[5];
  ASSERT_EQ(s.readBlock(block, 5), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 5), "34567");
  EXPECT_EQ(s.skipBytes(4), 4u);
  EXPECT_EQ(readRest(&s), "cdefghijk");  // "89:b" skipped
  EXPECT_EQ(s.fills(), 7);
  EXPECT_EQ(s.getChar(), -1);
  EXPECT_EQ(s.lookChar(), -1);
  EXPECT_EQ(s.readBlock(block, 5), 0);
  EXPECT_EQ(s.fills(), 7);
}

TEST(BufferedStreamTest, ResetStartsAgain) {
  IncrementStream s(memStream("abc"), 2);
  s.reset();
  EXPECT_EQ(readRest(&s), "bcd");
  s.reset();
  EXPECT_EQ(s.getChar(), 'b');
  s.reset();
  EXPECT_EQ(readRest(&s), "bcd");
}

TEST(BufferedStreamTest, EmptySourceEndsAtOnce) {
  IncrementStream s(memStream(""), 4);
  s.reset();
  EXPECT_EQ(s.lookChar(), -1);
  EXPECT_EQ(s.getChar(), -1);
  EXPECT_EQ(s.fills(), 0);
}

}  // namespace

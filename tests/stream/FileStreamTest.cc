/*
 * Reads a temporary file of 10000 letters through file streams and checks limits, positions,
 * skipping and the handling of the file's own position. The streams in a test all work on one
 * ByteSource, so they share a single file position: reset() saves it before moving to the stream's
 * start, and close() puts it back. The TempFile is declared before the streams that point into it
 * and so outlives them.
 */
#include "stream/FileStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "StreamTestUtil.h"
#include "util/ByteSource.h"

namespace {

// A temporary file holding data, open as a ByteSource.
class TempFile {
 public:
  explicit TempFile(const std::string &data) {
    char name[] = "/tmp/tavi-filestream-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // mkstemp replaces the X's in name, so the path can only be taken after the call.
    path_ = name;
    FILE *f = fdopen(fd, "wb");
    fwrite(data.data(), 1, data.size(), f);
    // Flushes the data and closes fd too, so that the source opened next sees the whole file.
    fclose(f);
    EXPECT_TRUE(source.open(path_.c_str(), "rb"));
  }
  ~TempFile() {
    source.close();
    remove(path_.c_str());
  }
  ByteSource source;

 private:
  std::string path_;
};

using streamtest::nullObj;
using streamtest::readRest;

std::string fileData() {
  std::string d;
  for (int i = 0; i < 10000; ++i) d += static_cast<char>('a' + i % 26);
  return d;
}

}  // namespace

TEST(FileStreamTest, LimitedAndUnlimited) {
  std::string data = fileData();
  TempFile file(data);
  FileStream whole(&file.source, 0, false, 0, nullObj());
  whole.reset();
  EXPECT_EQ(readRest(&whole), data);
  whole.close();

  std::unique_ptr<Stream> part(whole.makeSubstream(5000, true, 4500, nullObj()));
  part->reset();
  EXPECT_EQ(part->getPosition(), 5000u);
  EXPECT_EQ(readRest(part.get()), data.substr(5000, 4500));
  EXPECT_EQ(part->getPosition(), 9500u);
  part->close();

  // Limited past the end of the file, and a start near 4 GiB: the end is
  // computed without wrapping.
  std::unique_ptr<Stream> tail(whole.makeSubstream(9990, true, 0xffffffffu, nullObj()));
  // In 32 bits, 9990 + 0xffffffff would wrap to 9989, an end before the start.
  tail->reset();
  EXPECT_EQ(readRest(tail.get()), data.substr(9990));
  std::unique_ptr<Stream> far(whole.makeSubstream(0xfffffff0u, true, 0x100, nullObj()));
  // Here a 32-bit sum would wrap to 0xf0. The start is far past the end of the file, so nothing is
  // read.
  far->reset();
  EXPECT_EQ(readRest(far.get()), "");
}

TEST(FileStreamTest, PositionsAndSkips) {
  std::string data = fileData();
  TempFile file(data);
  FileStream s(&file.source, 0, false, 0, nullObj());
  s.reset();
  // The letters repeat every 26 bytes, so offset 26 holds 'a' again.
  s.setPosition(26, 0);
  EXPECT_EQ(s.getChar(), 'a');
  EXPECT_EQ(s.getPosition(), 27u);
  // A negative direction counts back from the end: 10000 - 3 = 9997.
  s.setPosition(3, -1);
  EXPECT_EQ(s.getPosition(), 9997u);
  EXPECT_EQ(readRest(&s), data.substr(9997));
  // Counted back past the start of the file: offset 0.
  s.setPosition(1000000, -1);
  EXPECT_EQ(s.getPosition(), 0u);
  EXPECT_EQ(s.getChar(), 'a');
  // One byte has been read, so 9999 of the 10000 are left, and the count returned is what was
  // really skipped.
  EXPECT_EQ(s.skipBytes(20000), 9999u);
  char line[8];
  EXPECT_EQ(s.readLine(line, sizeof line), nullptr);
  s.moveStart(100);
  EXPECT_EQ(s.getStartOffset(), 100u);
  // Reading restarts at the moved start, not at offset 0.
  s.reset();
  EXPECT_EQ(s.getChar(), data[100]);
}

TEST(FileStreamTest, ResetAndCloseKeepTheSharedFilePosition) {
  std::string data = fileData();
  TempFile file(data);
  file.source.seek(1234, 0);
  {
    // Closed without a reset: the file's position is left alone.
    FileStream s(&file.source, 10, true, 5, nullObj());
    // Differs from the 1234 set earlier, so a close() that wrongly restored an older position
    // would show.
    file.source.seek(77, 0);
    s.close();
    EXPECT_EQ(file.source.tell(), 77);
  }
  FileStream s(&file.source, 10, true, 5, nullObj());
  // Saves 77, the position left by the block above, for close() to restore after the reads have
  // moved the file.
  s.reset();
  EXPECT_EQ(readRest(&s), data.substr(10, 5));
  s.close();
  EXPECT_EQ(file.source.tell(), 77);
}

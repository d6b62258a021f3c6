/*
 * Feeds small in-memory sources through the encoding streams and compares the exact text or bytes
 * that come out, including line breaks and end markers. A last test chains encoders and sends the
 * result back through the matching decoders, which must restore the input.
 */
#include "stream/Encoders.h"

#include <gtest/gtest.h>

#include <memory>

#include "StreamTestUtil.h"
#include "stream/ASCIIStreams.h"
#include "stream/RunLengthStream.h"

using streamtest::bytes;
using streamtest::memStream;
using streamtest::readAll;

TEST(EncodersTest, ASCIIHexEncoder) {
  std::unique_ptr<Stream> src(memStream(std::string(33, '\xab')));
  ASCIIHexEncoder e(src.get());
  // 32 bytes make a full line of 64 digits, so the 33rd byte goes after a line break.
  std::string expect;
  for (int i = 0; i < 32; ++i) expect += "ab";
  expect += "\nab>";
  EXPECT_EQ(readAll(&e), expect);
}

TEST(EncodersTest, ASCII85Encoder) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string(4, '\0'), "z~>"},
      {"A", "5l~>"},
      {"Man ", "9jqo^~>"},
      {"Man", "9jqo~>"},
      {"", "~>"},
  };
  // A short last group of n bytes is written as n + 1 characters without padding: "A" gives "5l"
  // and "Man" gives "9jqo".
  for (const Case &c : cases) {
    std::unique_ptr<Stream> src(memStream(c.in));
    ASCII85Encoder e(src.get());
    EXPECT_EQ(readAll(&e), c.out);
  }
  // 65 characters to a line.
  std::unique_ptr<Stream> src(memStream(std::string(52, 'x')));
  ASCII85Encoder e(src.get());
  std::string out = readAll(&e);
  EXPECT_EQ(out.find('\n'), 65u);
  // 52 bytes are 13 groups of five characters, exactly one line: 65 characters, the line break, no
  // further data and "~>".
  EXPECT_EQ(out.size(), 65u + 1 + 0 + 2);
}

TEST(EncodersTest, RunLengthEncoder) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"aaab", bytes({254, 'a', 0, 'b'})},
      {std::string(130, 'q'), bytes({129, 'q', 255, 'q'})},
      {"abcdd", bytes({2, 'a', 'b', 'c', 255, 'd'})},
      {"x", bytes({0, 'x'})},
      {"", ""},
  };
  // A run of n bytes has the length byte 257 - n, and n literal bytes have n - 1. Runs stop at
  // 128, so 130 bytes split into 128 (129) and 2 (255). No end marker is written, hence the empty
  // result for empty input.
  for (const Case &c : cases) {
    std::unique_ptr<Stream> src(memStream(c.in));
    RunLengthEncoder e(src.get());
    EXPECT_EQ(readAll(&e), c.out);
  }
}

TEST(EncodersTest, FixedLengthEncoder) {
  std::unique_ptr<Stream> src(memStream("abcdef"));
  FixedLengthEncoder none(src.get(), 0);
  EXPECT_EQ(readAll(&none), "");
  // All three encoders share src, so each read has to start it over; -1 means no limit.
  FixedLengthEncoder three(src.get(), 3);
  EXPECT_EQ(readAll(&three), "abc");
  FixedLengthEncoder all(src.get(), -1);
  EXPECT_EQ(readAll(&all), "abcdef");
}

TEST(EncodersTest, RoundTripsThroughTheDecoders) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data += static_cast<char>(i % 7 == 0 ? 'r' : (i * 37) & 0xff);
  // Longer than the 128 bytes one run can hold, so the run must be split.
  data += std::string(300, 'r');
  // An encoder chain deletes its encoder sources but not the stream below.
  std::unique_ptr<Stream> src(memStream(data));
  auto *chain = new ASCII85Encoder(new RunLengthEncoder(src.get()));
  std::string encoded = readAll(chain);
  delete chain;
  RunLengthStream dec(new ASCII85Stream(memStream(encoded)));
  EXPECT_EQ(readAll(&dec), data);

  ASCIIHexEncoder hex(src.get());
  ASCIIHexStream unhex(memStream(readAll(&hex)));
  EXPECT_EQ(readAll(&unhex), data);
}

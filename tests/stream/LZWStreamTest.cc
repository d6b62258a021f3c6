#include "stream/LZWStream.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "StreamTestUtil.h"
#include "util/GString.h"

using streamtest::memStream;
using streamtest::readAll;

namespace {

// Codes written high bit first.
struct CodeWriter {
  std::string out;
  uint32_t acc = 0;
  int n = 0;
  void put(int code, int width) {
    for (int i = width - 1; i >= 0; --i) {
      acc = (acc << 1) | ((code >> i) & 1);
      if (++n == 8) {
        out += static_cast<char>(acc);
        acc = 0;
        n = 0;
      }
    }
  }
  std::string finish() {
    if (n) put(0, 8 - n);
    return out;
  }
};

// An LZW encoder matching the decoder's code widths: the decoder's table
// trails the encoder's by one entry.
std::string lzwEncode(const std::string &in, int early) {
  CodeWriter w;
  std::map<std::string, int> dict;
  int decoderNext = 258;
  int emitted = 0;
  auto width = [&]() {
    int n = decoderNext + early;
    return n >= 2048 ? 12 : n >= 1024 ? 11 : n >= 512 ? 10 : 9;
  };
  auto emit = [&](int code) {
    w.put(code, width());
    if (emitted++ > 0) ++decoderNext;
  };
  w.put(256, 9);
  int encoderNext = 258;
  std::string cur;
  auto codeOf = [&](const std::string &s) {
    return s.size() == 1 ? static_cast<uint8_t>(s[0]) : dict[s];
  };
  for (char c : in) {
    std::string next = cur + c;
    if (cur.empty() || next.size() == 1 || dict.count(next)) {
      cur = next;
      continue;
    }
    emit(codeOf(cur));
    dict[next] = encoderNext++;
    cur = std::string(1, c);
  }
  if (!cur.empty()) emit(codeOf(cur));
  w.put(257, width());
  return w.finish();
}

}  // namespace

TEST(LZWStreamTest, SmallTable) {
  // 256 65 66 258 257 at 9 bits: A B and then the table entry AB.
  CodeWriter w;
  for (int code : {256, 65, 66, 258, 257}) w.put(code, 9);
  LZWStream s(memStream(w.finish()), 1, 1, 1, 8, 1);
  EXPECT_EQ(readAll(&s), "ABAB");
}

TEST(LZWStreamTest, RoundTripsAcrossWidthChanges) {
  std::mt19937 rng(4);
  std::string data;
  for (int i = 0; i < 6000; ++i) data += static_cast<char>('a' + rng() % 6);
  for (int early : {0, 1}) {
    LZWStream s(memStream(lzwEncode(data, early)), 1, 1, 1, 8, early);
    EXPECT_EQ(readAll(&s), data) << "early change " << early;
    // The other early change misreads the codes once the width grows.
    LZWStream wrong(memStream(lzwEncode(data, early)), 1, 1, 1, 8, 1 - early);
    EXPECT_NE(readAll(&wrong), data);
  }
}

TEST(LZWStreamTest, BadCodesEndTheData) {
  struct Case {
    std::vector<int> codes;
    std::string out;
  } cases[] = {
      {{256, 65, 300, 66, 257}, "A"},       // above next code
      {{256, 258, 65, 257}, ""},            // a table code right after a clear
      {{256, 65, 256, 259, 66, 257}, "A"},  // ... also after a later clear
      {{256, 65, 66}, "AB"},                // no end code
      {{65, 66, 257}, "AB"},                // no clear code first
  };
  for (const Case &c : cases) {
    CodeWriter w;
    for (int code : c.codes) w.put(code, 9);
    LZWStream s(memStream(w.finish()), 1, 1, 1, 8, 1);
    EXPECT_EQ(readAll(&s), c.out);
  }
}

TEST(LZWStreamTest, PredictorAndPostScript) {
  // Predictor 2 over LZW: rows 10 20 30 1 2 3.
  std::string raw = {10, 20, 30, 1, 2, 3};
  LZWStream s(memStream(lzwEncode(raw, 1)), 2, 2, 3, 8, 1);
  EXPECT_EQ(readAll(&s), std::string({10, 20, 30, 11, 22, 33}));
  EXPECT_EQ(s.getPostScriptFilter(3, ""), nullptr);  // the predictor has no PostScript form
  LZWStream plain(memStream(""), 1, 1, 1, 8, 0);
  GString *ps = plain.getPostScriptFilter(2, "  ");
  ASSERT_NE(ps, nullptr);
  EXPECT_STREQ(ps->getCString(), "  << /EarlyChange 0 >> /LZWDecode filter\n");
  delete ps;
  EXPECT_EQ(plain.getPostScriptFilter(1, ""), nullptr);
}

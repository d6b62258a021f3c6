// "tavi render" run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Fixtures.h"
#include "support/HostRunner.h"
#include "support/PdfWriter.h"

namespace {

uint32_t be32(const std::string &s, size_t at) {
  return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 |
         (uint32_t)(uint8_t)s[at + 2] << 8 | (uint8_t)s[at + 3];
}
uint32_t le32(const std::string &s, size_t at) {
  return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 |
         (uint32_t)(uint8_t)s[at + 2] << 16 | (uint32_t)(uint8_t)s[at + 3] << 24;
}

class HostRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "tavi-host is not built";
    char tmpl[] = "/tmp/tavi-render-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::ofstream(dir + "/doc.pdf", std::ios::binary)
        << PdfWriter::simpleDocument({"1 0 0 rg 10 10 100 50 re f"}, 200, 100);
  }
  void TearDown() override {
    if (!dir.empty()) system(("rm -rf " + dir).c_str());
  }
  std::string dir;
};

TEST_F(HostRender, PngAndBmpByExtension) {
  ASSERT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/p.png --dpi 144"), 0);
  std::string png = readFile(dir + "/p.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(be32(png, 16), 400u);  // IHDR width and height
  EXPECT_EQ(be32(png, 20), 200u);

  ASSERT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/p.bmp --rotate 90"), 0);
  std::string bmp = readFile(dir + "/p.bmp");
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(le32(bmp, 18), 100u);
  EXPECT_EQ(le32(bmp, 22), 200u);
  EXPECT_EQ(bmp.size(), 54u + 300u * 200u);
}

TEST_F(HostRender, BadArguments) {
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf 2 " + dir + "/p.png"), 1);
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf x " + dir + "/p.png"), 2);
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/p.png --dpi 0"), 2);
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/no/such/p.png"), 1);
  EXPECT_EQ(runHost("render " + dir + "/missing.pdf 1 " + dir + "/p.png"), 1);
}

}  // namespace

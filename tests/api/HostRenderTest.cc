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
    if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tavi program is not built";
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

TEST_F(HostRender, PageRangesAndFormats) {
  // Three pages of different widths, rendered in one call.
  std::ofstream(dir + "/three.pdf", std::ios::binary)
      << PdfWriter::simpleDocument({"0 g 0 0 10 10 re f", "", ""}, 100, 50);
  ASSERT_EQ(runHost("render " + dir + "/three.pdf " + dir + "/out-%03d.ppm --pages 1,3"), 0);
  std::string p1 = readFile(dir + "/out-001.ppm"), p3 = readFile(dir + "/out-003.ppm");
  const std::string head = "P6\n100 50\n255\n";
  EXPECT_EQ(p1.compare(0, head.size(), head), 0);
  EXPECT_EQ(p1.size(), head.size() + 100 * 50 * 3);
  EXPECT_FALSE(p3.empty());
  EXPECT_TRUE(readFile(dir + "/out-002.ppm").empty());
  // The filled square sits at the bottom left: black there, white above.
  EXPECT_EQ(p1.substr(head.size() + (49 * 100) * 3, 3), std::string(3, '\0'));
  EXPECT_EQ(p1.substr(head.size(), 3), std::string(3, '\xff'));

  ASSERT_EQ(runHost("render " + dir + "/three.pdf " + dir + "/all%d.pam --pages=all --dpi=36"), 0);
  std::string pam = readFile(dir + "/all2.pam");
  const std::string pamHead = "P7\nWIDTH 50\nHEIGHT 25\nDEPTH 3\n";
  EXPECT_EQ(pam.compare(0, pamHead.size(), pamHead), 0) << pam.substr(0, 40);

  // Standard output, and --format over the extension.
  std::string out;
  ASSERT_EQ(runHost("render " + dir + "/doc.pdf - --format bmp", &out), 0);
  EXPECT_EQ(out.substr(0, 2), "BM");
  ASSERT_EQ(runHost("render " + dir + "/doc.pdf -", &out), 0);
  EXPECT_EQ(out.substr(1, 3), "PNG");
  // The PNG records the resolution: 144 dpi is 5669 pixels a metre.
  ASSERT_EQ(runHost("render " + dir + "/doc.pdf - --dpi 144", &out), 0);
  size_t phys = out.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  EXPECT_EQ(be32(out, phys + 4), 5669u);
}

TEST_F(HostRender, BadArguments) {
  std::string out;
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf 2 " + dir + "/p.png"), 2);
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf x " + dir + "/p.png"), 2);
  for (const char *bad : {"--dpi 0", "--dpi -5", "--dpi 3000000", "--dpi nan", "--dpi inf",
                          "--rotate 45", "--rotate x", "--pages 0", "--pages 2", "--pages 1-x",
                          "--format gif"}) {
    EXPECT_EQ(runHost("render " + dir + "/doc.pdf " + dir + "/p.png " + bad, &out, true), 2)
        << bad;
    EXPECT_NE(out.find("tavi render: "), std::string::npos) << bad << ": " << out;
  }
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf " + dir + "/p.gif"), 2);  // unknown extension
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf " + dir + "/p"), 2);
  EXPECT_TRUE(readFile(dir + "/p.png").empty());
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/p.png --rotate -90"), 0);
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/no/such/p.png"), 1);
  EXPECT_EQ(runHost("render " + dir + "/missing.pdf 1 " + dir + "/p.png"), 1);
}

}  // namespace

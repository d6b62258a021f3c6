/*
 * Runs the viewer command with a snapshot option and checks the size of the PNG it writes, then
 * checks the exit status for command lines it must refuse. The size comes straight from the file's
 * header, so no image is decoded. Both halves share one temporary folder and one snapshot path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/Fixtures.h"
#include "support/HostRunner.h"

namespace {

// The width and height of a PNG file, from its header.
bool pngSize(const std::string &path, uint32_t *w, uint32_t *h) {
  std::ifstream in(path, std::ios::binary);
  std::string head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Width and height end at byte 24. A file that could not be opened leaves head empty and fails
  // here too.
  if (head.size() < 24 || head.compare(1, 3, "PNG") != 0) return false;
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(head[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(head[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(head[at + 2])) << 8) |
           static_cast<uint8_t>(head[at + 3]);
  };
  *w = be32(16);
  *h = be32(20);
  return true;
}

TEST(HostView, SnapshotsTheWindowAndRefusesBadArguments) {
  if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tavi program is not built";
  char dir[] = "/tmp/tavi-view-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string out = std::string(dir) + "/shot.png";
  std::string file = fixture("plain.pdf");
  struct Case {
    std::string options;
    uint32_t w, h;
  } cases[] = {{"", 800, 1000},
               {"--size 300x200 --zoom page --layout continuous", 300, 200},
               {"--size 640x480 --zoom 50 --layout two-continuous --page 3", 640, 480}};
  // The snapshot takes the window's size, whatever the zoom, layout or page.
  for (const Case &c : cases) {
    std::string text;
    ASSERT_EQ(runHost("view " + file + " --snapshot " + out + " " + c.options, &text, true), 0)
        << c.options << ": " << text;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngSize(out, &w, &h)) << c.options;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // Without this, a later case could pass on the previous snapshot.
    unlink(out.c_str());
  }
  std::string text;
  const std::string snap = " --snapshot " + out;
  // Page 4 is refused here while page 3 was accepted above.
  for (const std::string &bad :
       {std::string(""), std::string(" --snapshot"), " --size 10x10" + snap, " --zoom 0" + snap,
        " --layout wide" + snap, " --page 0" + snap, " --page 4" + snap, " --bogus 1" + snap}) {
    EXPECT_EQ(runHost("view " + file + bad, &text, true), 2) << bad;
  }
  EXPECT_EQ(runHost("view /nonexistent.pdf --snapshot " + out, &text, true), 1);
  // rmdir removes only an empty folder, which is why the snapshots are deleted in the loop.
  rmdir(dir);
}

}  // namespace

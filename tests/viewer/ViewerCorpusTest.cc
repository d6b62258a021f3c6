// Page 1 of every file of the sample corpus in an 800 x 1000 viewer at fit
// width, as `tavi view --snapshot` shows it, against the page bitmap at the
// same zoom: equal inside the page frame, with the border around it.  The
// corpus is not part of the project; the test is skipped without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/gdi/GdiObjects.h"
#include "support/Corpus.h"
#include "viewer/ViewerTestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(ViewerCorpus, FirstPagesAtFitWidthMatchThePageBitmap) {
  fs::path folder = corpusFolder();
  if (folder.empty()) GTEST_SKIP() << "no sample corpus";
  std::map<std::string, std::string> pw = corpusPasswords(folder);
  WindowTestDriver driver;
  int files = 0, compared = 0;
  for (const fs::directory_entry &item : fs::directory_iterator(folder / "files")) {
    if (item.path().extension() != ".pdf") continue;
    std::string name = item.path().filename().string();
    ++files;
    const char *user = pw.count(name) ? pw[name].c_str() : nullptr;
    TVD_HANDLE doc = TVD_Open(item.path().c_str(), user, nullptr);
    if (!doc) continue;
    HWND w = CreateWindowExA(0, "TaviView", "", WS_VISIBLE | WS_BORDER, 0, 0, 800, 1000, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_EQ(SendMessageA(w, WM_USER + 1, 0, doc), 1) << name;
    SendMessageA(w, WM_USER + 5, 1, -2);
    driver.pump();
    OpenDocEntry *e = findOpenDocByWindow(w);
    Surface client = WindowTestDriver::captureClient(w);
    POINT o = planeOrigin(w, e);
    RECT r = pageRectOnPlane(e, 1);
    OffsetRect(&r, o.x, o.y);
    HBITMAP bm = TVD_GetPageBitmap(doc, nullptr, 1, 0, e->zoom);
    const Surface *ref = platformBitmapSurface(bm);
    if (ref && !rectIsEmpty(r)) {
      ++compared;
      int differ = 0;
      for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, client.height()); ++y)
        for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, client.width()); ++x)
          differ += client.pixel(x, y) != ref->pixel(x - r.left, y - r.top);
      EXPECT_EQ(differ, 0) << name;
      EXPECT_EQ(client.pixel(r.left - 1, r.top + 1), 0x202020u) << name;
      EXPECT_EQ(client.pixel(r.left - 3, r.top + 1), 0xABABABu) << name;
    }
    if (bm) TVD_ReleasePageBitmap(bm);
    DestroyWindow(w);
    driver.pump();
    TVD_Close(doc);
  }
  std::cout << "viewer corpus: " << files << " files, " << compared << " first pages compared\n";
}

}  // namespace

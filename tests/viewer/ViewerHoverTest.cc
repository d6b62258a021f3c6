/*
 * Checks which addresses a click on page text or on a link annotation sends to the platform's
 * opener, and which hover bits allow it. Clicks are given in page space, turned into client pixels
 * and delivered as mouse messages. Reading the list of opened addresses empties it, so a test
 * drains it before its first click and reads it again after the clicks it judges.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/WinShell.h"
#include "support/PdfWriter.h"
#include "viewer/ViewerMouse.h"
#include "viewer/ViewerTestSupport.h"
#include "platform/testing/PlatformTesting.h"

namespace {

using viewertest::textDocument;
using viewertest::ViewerFixture;

TEST(ViewerHover, WebAddressesAreMadeFromTheWordNotTakenAsTheyStand) {
  struct Case {
    std::u16string word;
    std::string address;
  } cases[] = {
      {u"www.example.org.", "http://www.example.org"},
      {u"(www.x.com/a?b=1),", "http://www.x.com/a?b=1"},
      {u"http:\\www.a.example", "http://www.a.example"},
      {u"\\\\host\\share\\www.y.exe", "http://www.y.exe"},
      {u"www.x.com<script>", "http://www.x.com"},
      {u"www.\u00e9t\u00e9.fr", ""},
      {u"www.", ""},
      {u"plain", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(webAddressInWord(c.word), c.address);
}

// Moves the pointer onto a page-space point of page 1 and clicks there.
void clickAt(ViewerFixture &f, int x, int y) {
  POINT p = {x, y};
  // Rewrites p in place from page space, where y grows upwards, to client pixels, so it must come
  // before the mouse messages.
  f.send(WM_USER + 14, 1, reinterpret_cast<LPARAM>(&p));
  f.driver().mouse(f.viewer(), WM_MOUSEMOVE, p.x, p.y);
  f.driver().mouse(f.viewer(), WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
  f.driver().mouse(f.viewer(), WM_LBUTTONUP, p.x, p.y);
}

TEST(ViewerHover, AnAddressInThePageTextOpensOnlyWithItsHoverBit) {
  ViewerFixture f(700, 900);
  ASSERT_NE(f.open(textDocument({"BT /F1 20 Tf 72 700 Td (Visit www.example.org/x, now) Tj ET"})),
            0);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  platformOpenedAddresses(true);
  // The address runs from about 115 to 290 points across, and y 706 is just above its baseline at
  // 700.
  clickAt(f, 170, 706);
  EXPECT_EQ(platformOpenedAddresses(true), std::vector<std::string>{"http://www.example.org/x"});
  EXPECT_EQ(GetCapture(), nullptr);  // the click was the link's, not the hand tool's
  // Without bit 2 the word is text like any other.
  f.send(WM_USER + 33, 5);
  clickAt(f, 170, 706);
  EXPECT_TRUE(platformOpenedAddresses(true).empty());
  // Away from the word nothing opens.
  f.send(WM_USER + 33, 7);
  clickAt(f, 400, 300);
  EXPECT_TRUE(platformOpenedAddresses(true).empty());
}

// Page 1 has three links side by side: a URI, a script address and a jump
// to page 2.
std::string linkDocument() {
  PdfWriter w;
  // The page tree and page 2 need numbers now, because links and page 1 refer to them before they
  // are written.
  int pages = w.reserve();
  int page2 = w.reserve();
  // Each link is 100 points wide, from 50, 200 and 350, so clicks at 100, 250 and 400 hit the
  // middles.
  auto link = [&](int x, const std::string &action) {
    return w.add("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + std::to_string(x) +
                 " 600 " + std::to_string(x + 100) + " 650] " + action + " >>");
  };
  int uri = link(50, "/A << /S /URI /URI (https://a.example/doc) >>");
  int script = link(200, "/A << /S /URI /URI (javascript:alert\\(1\\)) >>");
  int jump = link(350, "/Dest [" + PdfWriter::ref(page2) + " /XYZ null null null]");
  int c = w.addStream("", "");
  int page1 = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                    " /MediaBox [0 0 612 792] /Contents " + PdfWriter::ref(c) + " /Annots [" +
                    PdfWriter::ref(uri) + " " + PdfWriter::ref(script) + " " +
                    PdfWriter::ref(jump) + "] >>");
  w.set(page2, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                   " /MediaBox [0 0 612 792] /Contents " + PdfWriter::ref(c) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(page1) + " " + PdfWriter::ref(page2) +
                   "] /Count 2 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

TEST(ViewerHover, LinkClicksGoThroughTheLinkHandler) {
  ViewerFixture f(700, 900);
  ASSERT_NE(f.open(linkDocument()), 0);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  platformOpenedAddresses(true);
  clickAt(f, 100, 625);
  EXPECT_EQ(platformOpenedAddresses(true), std::vector<std::string>{"https://a.example/doc"});
  clickAt(f, 250, 625);  // refused: only web and mail addresses open
  EXPECT_TRUE(platformOpenedAddresses(true).empty());
  // A jump within the document needs hover bit 1.
  f.send(WM_USER + 33, 6);
  // 6 is 4 + 2: bit 1 is off, so the page stays.
  clickAt(f, 400, 625);
  EXPECT_EQ(f.entry()->firstPage, 1);
  f.send(WM_USER + 33, 7);
  f.notices().clear();
  clickAt(f, 400, 625);
  EXPECT_EQ(f.entry()->firstPage, 2);
  ASSERT_FALSE(f.notices().empty());
  EXPECT_EQ(f.notices()[0].code, 2u);
  EXPECT_EQ(f.notices()[0].value, 2);
}

}  // namespace

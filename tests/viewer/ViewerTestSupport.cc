/*
 * Builds small PDF documents in memory and hosts a viewer window whose notices the tests can read
 * back. The document builders reserve the page tree's object number first, so that pages can name
 * their parent before the tree is written. The fixture puts a viewer child into a parent window,
 * and the parent's window procedure appends the WM_NOTIFY messages it gets to one process-wide
 * list. A test opens bytes, sends messages, pumps the driver and then looks at that list.
 */
#include "viewer/ViewerTestSupport.h"

#include <cstdio>

#include "support/PdfWriter.h"

namespace viewertest {

namespace {

// Shared by all fixtures: constructing one clears it, and with two alive their notices land here
// mixed.
std::vector<Notice> parentNotices;

struct NotifyRecord {
  NMHDR header;
  LPARAM value;
};

LRESULT __stdcall parentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    const NotifyRecord *r = reinterpret_cast<const NotifyRecord *>(lp);
    parentNotices.push_back({r->header.code, r->value});
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

void registerParent() {
  static bool done = false;
  if (done) return;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = parentProc;
  wc.lpszClassName = "ViewerTestParent";
  RegisterClassA(&wc);
  done = true;
}

}  // namespace

std::string pagesDocument(const std::vector<std::pair<double, double>> &sizes,
                          const std::string &content) {
  PdfWriter w;
  // Only the number is taken here. The object is filled in after the loop, when the kids and their
  // count are known.
  int pages = w.reserve();
  std::string kids;
  for (const auto &s : sizes) {
    char box[96];
    snprintf(box, sizeof box, "[0 0 %g %g]", s.first, s.second);
    int c = w.addStream("", content);
    int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox " + box +
                  " /Resources << >> /Contents " + PdfWriter::ref(c) + " >>");
    kids += PdfWriter::ref(p) + " ";
  }
  w.set(pages,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

std::string textDocument(const std::vector<std::string> &contents) {
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int pages = w.reserve();
  std::string kids;
  for (const std::string &content : contents) {
    int c = w.addStream("", content);
    int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + PdfWriter::ref(font) +
                  " >> >> /Contents " + PdfWriter::ref(c) + " >>");
    kids += PdfWriter::ref(p) + " ";
  }
  w.set(pages,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

std::string shapesContent() {
  return "0 0.5 1 rg 50 60 300.3 400.7 re f "
         "1 0 0 RG 3.5 w 20 20 m 590 770 l S "
         "0 0.6 0 rg 100 500 m 300 790 500 100 580 600 c f "
         "0.2 g 0 0 612 1 re f";
}

ViewerFixture::ViewerFixture(int width, int height, DWORD viewerStyle) {
  registerParent();
  parentNotices.clear();
  parent_ = CreateWindowExA(0, "ViewerTestParent", "", WS_VISIBLE, 0, 0, width, height, nullptr,
                            nullptr, nullptr, nullptr);
  viewer_ = CreateWindowExA(0, "TaviView", "", WS_CHILD | WS_VISIBLE | viewerStyle, 0, 0, width,
                            height, parent_, reinterpret_cast<HMENU>(static_cast<intptr_t>(41)),
                            nullptr, nullptr);
  driver_.pump();
}

ViewerFixture::~ViewerFixture() {
  // The document goes while its window still exists. The child is destroyed before the parent,
  // because destroying the parent would take the child with it and leave viewer_ stale.
  close();
  if (viewer_) DestroyWindow(viewer_);
  if (parent_) DestroyWindow(parent_);
  driver_.pump();
}

TVD_HANDLE ViewerFixture::open(std::string bytes) {
  close();
  // bytes_ holds the buffer for as long as the handle is open, so the earlier document is closed
  // before its buffer is replaced.
  bytes_ = std::move(bytes);
  handle_ = TVD_OpenBuf(bytes_.data(), static_cast<int>(bytes_.size()), nullptr, nullptr);
  if (handle_) SendMessageA(viewer_, WM_USER + 1, 0, handle_);
  return handle_;
}

void ViewerFixture::close() {
  if (handle_) TVD_Close(handle_);
  // Zeroed so that the destructor's close does nothing after a test has closed by itself.
  handle_ = 0;
}

std::vector<Notice> &ViewerFixture::notices() {
  return parentNotices;
}

}  // namespace viewertest

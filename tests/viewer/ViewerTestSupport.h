// Viewer windows for tests: a parent that records the viewer's notices, a
// "TaviView" child over a document made in code, and the driver to pump
// them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/WindowTestDriver.h"
#include "tavi.h"
#include "viewer/OpenDocList.h"
#include "viewer/PageLayout.h"

namespace viewertest {

struct Notice {
  UINT code;
  LPARAM value;
};

// Documents of pages with the given sizes (points), each with the content.
std::string pagesDocument(const std::vector<std::pair<double, double>> &sizes,
                          const std::string &content = "");
// Letter pages of Helvetica text, one content stream each.
std::string textDocument(const std::vector<std::string> &contents);
// A page of shapes whose edges cross slice boundaries: filled boxes, a
// diagonal stroke and a curve.
std::string shapesContent();

class ViewerFixture {
 public:
  // A parent window of width x height with the viewer filling its client
  // area; no document yet.
  ViewerFixture(int width, int height, DWORD viewerStyle = 0);
  ~ViewerFixture();

  // Opens the bytes and attaches them (WM_USER+1); the handle.
  TVD_HANDLE open(std::string bytes);
  void close();

  HWND viewer() const { return viewer_; }
  HWND parent() const { return parent_; }
  OpenDocEntry *entry() const { return findOpenDocByWindow(viewer_); }
  LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageA(viewer_, message, wParam, lParam);
  }
  WindowTestDriver &driver() { return driver_; }
  std::vector<Notice> &notices();

 private:
  WindowTestDriver driver_;
  HWND parent_ = nullptr;
  HWND viewer_ = nullptr;
  std::string bytes_;
  TVD_HANDLE handle_ = 0;
};

}  // namespace viewertest

// Painting a 1000 x 800 viewer window of a text page after a scroll by one
// line, against rendering the newly exposed strip alone: the paint should
// cost little more than the strip, since the rest of the window is moved,
// not drawn again.  Ends with "ratio: X.XX" (paint over strip); the time of
// moving the window's pixels is printed beside it.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/BenchSupport.h"
#include "../support/TextPagesDocument.h"
#include "platform/gdi/WinGdi.h"
#include "tavi.h"
#include "viewer/OpenDocList.h"
#include "viewer/PageLayout.h"

namespace {

// A page of 60 lines of text in a standard font.
std::string textDocument() {
  return textPagesDocument(1, 60, 10, 12, 40, 770, [](int, int line) {
    return "Line " + std::to_string(line) +
           ": the quick brown fox jumps over the lazy dog, again and again and again.";
  });
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char **argv) {
  std::string bytes;
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    bytes = textDocument();
  }
  TVD_HANDLE doc = TVD_OpenBuf(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  if (!doc) {
    fprintf(stderr, "viewer bench: the document did not open\n");
    return 1;
  }
  HWND w = CreateWindowExA(0, "TaviView", "", WS_VISIBLE | WS_BORDER, 0, 0, 1000, 800, nullptr,
                           nullptr, nullptr, nullptr);
  SendMessageA(w, WM_USER + 1, 0, doc);
  SendMessageA(w, WM_USER + 21, 0x35, 0);
  SendMessageA(w, WM_USER + 5, 1, 120);
  UpdateWindow(w);
  OpenDocEntry *e = findOpenDocByWindow(w);
  ViewerDocument *d = e->document;
  int line = static_cast<int>(e->zoom * 60 / 72);
  RECT client;
  GetClientRect(w, &client);
  POINT o = planeOrigin(w, e);
  RECT page = pageRectOnPlane(e, 1);
  // Five line steps keep every exposed strip on the page.
  const int rounds = 21, inner = 5;
  std::vector<double> paintTimes, scrollTimes, stripTimes;
  for (int r = 0; r < rounds; ++r) {
    // Each line scroll as the scroll bar does it: move the pixels (timed
    // apart), then paint what was exposed.
    SendMessageA(w, WM_VSCROLL, SB_TOP, 0);
    UpdateWindow(w);
    double scrolling = 0, painting = 0;
    for (int i = 0; i < inner; ++i) {
      int pos = GetScrollPos(w, SB_VERT);
      auto a = std::chrono::steady_clock::now();
      SetScrollPos(w, SB_VERT, pos + line, TRUE);
      ScrollWindow(w, 0, pos - GetScrollPos(w, SB_VERT), nullptr, nullptr);
      auto b = std::chrono::steady_clock::now();
      UpdateWindow(w);
      auto c = std::chrono::steady_clock::now();
      scrolling += seconds(a, b);
      painting += seconds(b, c);
    }
    scrollTimes.push_back(scrolling / inner);
    paintTimes.push_back(painting / inner);
    // The strips those scrolls exposed, rendered alone.
    int left = std::max<LONG>(client.left - o.x - page.left, 0);
    int width = std::min<LONG>(client.right - o.x, page.right) -
                std::max<LONG>(client.left - o.x, page.left);
    auto c = std::chrono::steady_clock::now();
    for (int i = 0; i < inner; ++i) {
      int top = client.bottom - o.y + i * line - page.top;
      d->renderPage(1, left, top, width, line, 0, e->zoom, e->zoom, 1, nullptr, nullptr);
      d->getBitmap(0);
    }
    auto f = std::chrono::steady_clock::now();
    stripTimes.push_back(seconds(c, f) / inner);
  }
  double paint = median(paintTimes), scroll = median(scrollTimes), strip = median(stripTimes);
  printf(
      "line %d px at %.0f dpi: paint %.3f ms (moving the window's pixels before it %.3f ms), "
      "strip alone %.3f ms\n",
      line, e->zoom, paint * 1e3, scroll * 1e3, strip * 1e3);
  printf("with the pixel move: %.2f\n", (paint + scroll) / strip);
  printf("ratio: %.2f\n", paint / strip);
  SendMessageA(w, WM_USER + 2, 0, 0);
  DestroyWindow(w);
  TVD_Close(doc);
  return 0;
}

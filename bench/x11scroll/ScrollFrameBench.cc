// Holding the Down key for two seconds over a continuous layout of a
// 100-page text document in `tavi view` on an Xvfb server of its own, with
// the server's key repeat.  The viewer logs, for each frame, the time from
// the key event that caused it until the server answered after the frame
// (TAVI_X11_FRAME_LOG); this prints their count, median and worst, and ends
// with "ratio: X.XX", the worst frame over the 50 ms a frame may take.
#include <signal.h>

#define Region XRegionHandle
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Region

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/platform/x11/X11TestServer.h"
#include "../support/BenchSupport.h"
#include "../support/TextPagesDocument.h"

namespace {

// Pages of 50 lines of text each in a standard font.
std::string hundredPages() {
  return textPagesDocument(100, 50, 11, 14, 50, 760, [](int page, int line) {
    return "Page " + std::to_string(page) + ", line " + std::to_string(line) +
           ": the quick brown fox jumps over the lazy dog.";
  });
}

Window findViewer(Display *d) {
  Window root, parent, *children = nullptr, found = 0;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XClassHint hint = {};
    XWindowAttributes attrs;
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_name && std::string(hint.res_name) == "tavi" &&
          XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable)
        found = children[i];
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

int main() {
  if (!haveProgram("Xvfb") || !haveProgram("xdotool")) {
    fprintf(stderr, "x11scroll: needs Xvfb and xdotool (tools/install-deps.sh installs them)\n");
    return 1;
  }
  X11TestServer server;
  if (server.name().empty()) {
    fprintf(stderr, "x11scroll: %s\n", server.why().c_str());
    return 1;
  }
  char folder[] = "/tmp/tavi-x11scroll-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::string pdf = std::string(folder) + "/pages.pdf", log = std::string(folder) + "/frames.log";
  std::ofstream(pdf, std::ios::binary) << hundredPages();
  setenv("DISPLAY", server.name().c_str(), 1);
  setenv("TAVI_X11_FRAME_LOG", log.c_str(), 1);
  std::vector<std::string> args = {TAVI_HOST_PATH, "view",     "--layout", "continuous",
                                   "--size",       "900x1000", pdf};
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t viewer;
  if (posix_spawn(&viewer, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 1;
  Display *d = XOpenDisplay(server.name().c_str());
  Window w = 0;
  for (int i = 0; i < 500 && d && !(w = findViewer(d)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int rc = 1;
  if (w) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first paint
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XWarpPointer(d, 0, w, 0, 0, 0, 0, 450, 500);
    XSync(d, False);
    std::ofstream(log, std::ios::trunc);
    runProgram({"xdotool", "keydown", "Down"}, true);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    runProgram({"xdotool", "keyup", "Down"}, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ifstream in(log);
    std::vector<double> frames;
    std::string word, unit;
    double ms;
    while (in >> word >> ms >> unit) frames.push_back(ms);
    if (!frames.empty()) {
      double worst = *std::max_element(frames.begin(), frames.end());
      printf("frames: %zu in 2 s of the held key\nmedian: %.2f ms\nworst: %.2f ms\n", frames.size(),
             median(frames), worst);
      printf("ratio: %.2f\n", worst / 50.0);
      rc = 0;
    } else {
      fprintf(stderr, "x11scroll: the viewer logged no frame\n");
    }
  } else {
    fprintf(stderr, "x11scroll: the viewer's window did not appear\n");
  }
  if (d) XCloseDisplay(d);
  kill(viewer, SIGTERM);
  waitpid(viewer, nullptr, 0);
  unlink(pdf.c_str());
  unlink(log.c_str());
  rmdir(folder);
  return rc;
}

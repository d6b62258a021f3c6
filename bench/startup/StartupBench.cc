// Start-up: `tavi info` on a one-page file against `mutool info` on the same
// file, alternating over many rounds.  The work is loading the library and
// opening one small document, so what the program does before it opens the
// document shows.
//
//   bench/run.sh startup [FILE]    (default tests/fixtures/sample.pdf)
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/BenchSupport.h"

namespace {

double seconds(const std::vector<std::string> &call) {
  auto t0 = std::chrono::steady_clock::now();
  if (!runProgram(call, true)) fprintf(stderr, "failed: %s\n", call[0].c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  std::string file = argc > 1 ? argv[1] : "tests/fixtures/sample.pdf";
  if (!haveProgram("mutool")) {
    fprintf(stderr, "startup: mutool is not installed (apt-get install mupdf-tools)\n");
    return 1;
  }
  std::vector<std::string> tavi = {TAVI_HOST_PATH, "info", file};
  std::vector<std::string> peer = {"mutool", "info", file};
  seconds(tavi);  // warm the page cache for both
  seconds(peer);
  std::vector<double> t, p;
  for (int r = 0; r < 40; ++r) {
    t.push_back(seconds(tavi));
    p.push_back(seconds(peer));
  }
  printf("tavi info %.1f ms, mutool info %.1f ms (median of 40)\n", 1000 * median(t),
         1000 * median(p));
  printf("ratio: %.2f\n", median(t) / median(p));
  return 0;
}

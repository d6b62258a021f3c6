// The brace formatter against snprintf on the lines a PostScript page is made
// of: coordinates with four decimals, a few integers and operator names.
// Both build the same text in a growing buffer; prints "ratio: X.XX".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "util/GString.h"
#include "../support/BenchSupport.h"

namespace {

constexpr int kLines = 200000;

double coord(int i) {
  return (i % 6121) * 0.1373 - 250.0;
}

size_t runTavi() {
  GString out;
  for (int i = 0; i < kLines; ++i) {
    out.appendf("{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g} c\n", coord(i), coord(i + 1),
                coord(i + 2), coord(i + 3), coord(i + 4), coord(i + 5));
    if (i % 16 == 0) out.appendf("{0:d} {1:d} {2:s} _sg\n", i, i >> 3, "/F1");
  }
  return static_cast<size_t>(out.getLength());
}

size_t runPeer() {
  std::string out;
  char buf[256];
  for (int i = 0; i < kLines; ++i) {
    int n = snprintf(buf, sizeof(buf), "%.4f %.4f %.4f %.4f %.4f %.4f c\n", coord(i), coord(i + 1),
                     coord(i + 2), coord(i + 3), coord(i + 4), coord(i + 5));
    out.append(buf, static_cast<size_t>(n));
    if (i % 16 == 0) {
      n = snprintf(buf, sizeof(buf), "%d %d %s _sg\n", i, i >> 3, "/F1");
      out.append(buf, static_cast<size_t>(n));
    }
  }
  return out.size();
}

double seconds(size_t (*run)(), size_t *sink) {
  auto t0 = std::chrono::steady_clock::now();
  *sink += run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  std::vector<double> tavi, peer;
  size_t sink = 0;
  for (int round = 0; round < 7; ++round) {
    tavi.push_back(seconds(runTavi, &sink));
    peer.push_back(seconds(runPeer, &sink));
  }
  printf("tavi appendf: %.3f s, snprintf: %.3f s (%zu bytes)\n", median(tavi), median(peer), sink);
  printf("ratio: %.2f\n", median(tavi) / median(peer));
  return 0;
}

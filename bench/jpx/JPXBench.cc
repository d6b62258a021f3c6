// Decodes JPEG 2000 images with JPXStream and with opj_decompress (output to
// a raw file in a private folder), in alternating rounds, and prints the
// median times, the largest sample difference between the two decoders and
// the ratio of the summed medians.
//
//   tavi_bench_jpx FILE...   .jp2 or .j2k files (bench/jpx/run.sh passes the
//                            fixtures and the corpus's JPX images)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "stream/MemStream.h"
#include "stream/jpx/JPXStream.h"
#include "../support/BenchSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes load(const std::string &path) {
  Bytes data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

struct Decoded {
  Bytes samples;
  uint32_t width = 0, height = 0, nComps = 0;
  std::vector<uint32_t> bits;
};

Decoded decodeTavi(const Bytes &data) {
  PdfObject none;
  none.initNull();
  JPXStream s(new MemStream(reinterpret_cast<const char *>(data.data()), 0,
                            static_cast<uint32_t>(data.size()), &none));
  Decoded d;
  s.reset();
  d.width = s.getWidth();
  d.height = s.getHeight();
  d.nComps = s.getNumComps();
  uint8_t buf[1 << 16];
  int n;
  while ((n = s.readBlock(buf, sizeof buf)) > 0) d.samples.insert(d.samples.end(), buf, buf + n);
  s.close();
  return d;
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The largest difference between our 8-bit interleaved samples and the
// reference's planar raw output; -1 when they cannot be compared.
int maxDifference(const Decoded &d, const Bytes &ref) {
  size_t n = static_cast<size_t>(d.width) * d.height;
  if (d.samples.size() != n * d.nComps || ref.size() != n * d.nComps) return -1;
  int worst = 0;
  for (size_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < d.nComps; ++c)
      worst = std::max(worst, std::abs(int(d.samples[i * d.nComps + c]) - int(ref[c * n + i])));
  return worst;
}

}  // namespace

int main(int argc, char **argv) {
  if (!haveProgram("opj_decompress")) {
    fprintf(stderr, "opj_decompress is not installed (Debian package libopenjp2-tools)\n");
    return 1;
  }
  if (argc < 2) {
    fprintf(stderr, "usage: tavi_bench_jpx FILE...\n");
    return 1;
  }
  char folder[] = "/tmp/tavi-bench-jpx-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::string out = std::string(folder) + "/out.raw";
  const int rounds = 5;
  double oursTotal = 0, peerTotal = 0;
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    Bytes data = load(path);
    if (data.empty()) {
      fprintf(stderr, "%s: cannot read\n", path.c_str());
      continue;
    }
    std::vector<std::string> peer = {"opj_decompress", "-i", path, "-o", out};
    if (!runProgram(peer, true)) {
      fprintf(stderr, "%s: opj_decompress fails, skipped\n", path.c_str());
      continue;
    }
    int diff = maxDifference(decodeTavi(data), load(out));
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      Decoded d = decodeTavi(data);
      ours.push_back(seconds(t0));
      t0 = std::chrono::steady_clock::now();
      runProgram(peer, true);
      theirs.push_back(seconds(t0));
    }
    double a = median(ours), b = median(theirs);
    oursTotal += a;
    peerTotal += b;
    const char *base = strrchr(path.c_str(), '/');
    printf("%-28s tavi %8.4f s  opj_decompress %8.4f s  max difference %d\n",
           base ? base + 1 : path.c_str(), a, b, diff);
  }
  remove(out.c_str());
  rmdir(folder);
  if (peerTotal <= 0) return 1;
  printf("total: tavi %.4f s, opj_decompress %.4f s\n", oursTotal, peerTotal);
  printf("ratio: %.2f\n", oursTotal / peerTotal);
  return 0;
}

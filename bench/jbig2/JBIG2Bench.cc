// Decodes JBIG2 streams with JBIG2Stream and with jbig2dec (output to a
// file), in alternating rounds, checks that both give the same bitmap, and
// prints the median times and their ratio.
//
//   tavi_bench_jbig2 LIST   LIST has one line per stream: the data file and
//                           its globals file or "-" (bench/jbig2/run.sh
//                           makes it from PDFs)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/PdfObject.h"
#include "stream/MemStream.h"
#include "stream/jbig2/JBIG2Stream.h"
#include "../support/BenchSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes load(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

MemStream *memStream(const Bytes &b) {
  PdfObject none;
  none.initNull();
  return new MemStream(reinterpret_cast<const char *>(b.data()), 0, static_cast<uint32_t>(b.size()),
                       &none);
}

// The decoded bytes, complemented back to 1 = black as PBM has them.
Bytes decodeTavi(const Bytes &data, const Bytes *globals) {
  PdfObject g;
  if (globals) g.initStream(memStream(*globals));
  JBIG2Stream s(memStream(data), &g);
  g.free();
  s.reset();
  Bytes out;
  uint8_t buf[65536];
  int n;
  while ((n = s.readBlock(buf, sizeof buf)) > 0) {
    for (int i = 0; i < n; ++i) out.push_back(buf[i] ^ 0xff);
  }
  s.close();
  return out;
}

// The raster of a binary PBM file.
Bytes pbmRaster(const std::string &path) {
  Bytes f = load(path);
  size_t pos = 0;
  int fields = 0;
  while (pos < f.size() && fields < 3) {
    if (f[pos] == '#') {
      while (pos < f.size() && f[pos] != '\n') ++pos;
    } else if (isspace(f[pos])) {
      ++pos;
    } else {
      while (pos < f.size() && !isspace(f[pos])) ++pos;
      ++fields;
    }
  }
  return Bytes(f.begin() + std::min(pos + 1, f.size()), f.end());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: tavi_bench_jbig2 LIST\n");
    return 1;
  }
  if (!haveProgram("jbig2dec")) {
    fprintf(stderr, "jbig2dec is not installed (Debian package jbig2dec)\n");
    return 1;
  }
  struct Item {
    std::string data, globals;
    Bytes bytes, globalBytes;
  };
  std::vector<Item> items;
  std::ifstream list(argv[1]);
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream ls(line);
    Item it;
    ls >> it.data >> it.globals;
    it.bytes = load(it.data);
    if (it.globals != "-") it.globalBytes = load(it.globals);
    items.push_back(std::move(it));
  }
  std::string out = std::string(argv[1]) + ".pbm";
  auto peerArgs = [&out](const Item &it) {
    std::vector<std::string> args = {"jbig2dec", "-q", "-e", "-t", "pbm", "-o", out};
    if (it.globals != "-") args.push_back(it.globals);
    args.push_back(it.data);
    return args;
  };

  // Both decoders must agree before anything is timed.
  size_t differ = 0, pixels = 0;
  for (const Item &it : items) {
    Bytes ours = decodeTavi(it.bytes, it.globals != "-" ? &it.globalBytes : nullptr);
    runProgram(peerArgs(it), true);
    Bytes theirs = pbmRaster(out);
    pixels += ours.size() * 8;
    if (ours != theirs) {
      ++differ;
      fprintf(stderr, "differs: %s (%zu bytes against %zu)\n", it.data.c_str(), ours.size(),
              theirs.size());
    }
  }
  printf("input: %zu JBIG2 streams, %zu pixels; %zu differ from jbig2dec\n", items.size(), pixels,
         differ);

  using Clock = std::chrono::steady_clock;
  std::vector<double> tavi, peer;
  for (int round = 0; round < 5; ++round) {
    double t = 0, p = 0;
    for (const Item &it : items) {
      auto t0 = Clock::now();
      Bytes ours = decodeTavi(it.bytes, it.globals != "-" ? &it.globalBytes : nullptr);
      auto t1 = Clock::now();
      runProgram(peerArgs(it), true);
      auto t2 = Clock::now();
      t += std::chrono::duration<double>(t1 - t0).count();
      p += std::chrono::duration<double>(t2 - t1).count();
    }
    tavi.push_back(t);
    peer.push_back(p);
  }
  remove(out.c_str());
  double mt = median(tavi), mp = median(peer);
  printf("tavi: %.1f ms\n", mt * 1e3);
  printf("jbig2dec: %.1f ms\n", mp * 1e3);
  printf("ratio: %.2f\n", mt / mp);
  return differ ? 2 : 0;
}

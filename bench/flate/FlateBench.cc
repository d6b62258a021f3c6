// Inflates one large zlib stream with FlateStream and with zlib's inflate, in
// alternating rounds, and prints the median times and their ratio.
//
//   tavi_bench_flate [FILE]   compresses FILE (default: 24 MiB of generated
//                             content-stream text and image-like bytes)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "stream/FlateStream.h"
#include "stream/MemStream.h"
#include "../support/BenchSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns 16 MiB of text, overrun by less than one line, followed by exactly 8 MiB of image-like
// bytes.
Bytes generate() {
  // Page-content-like text with varying numbers, and smooth 8-bit image rows
  // with a little noise, as FlateDecode meets them in documents.
  std::mt19937 rng(1);
  Bytes out;
  char line[128];
  while (out.size() < 16u << 20) {
    // snprintf returns the length the text needs, which is only usable as a count because the line
    // fits: the longest is 60 characters, well under 128.
    int n = snprintf(line, sizeof line, "BT /F%u %u Tf %.2f %.2f Td (%s) Tj ET\n",
                     static_cast<unsigned>(rng() % 9), static_cast<unsigned>(8 + rng() % 6),
                     (rng() % 60000) / 100.0, (rng() % 80000) / 100.0,
                     rng() % 2 ? "Lorem ipsum dolor" : "sit amet, consectetur");
    out.insert(out.end(), line, line + n);
  }
  int v = 128;
  for (size_t i = 0; i < 8u << 20; ++i) {
    // A random walk in steps of -2..2, held within a byte. The noise added below, 0..15 on about
    // one byte in eight, goes to the output only and never moves v.
    v += static_cast<int>(rng() % 5) - 2;
    v = std::clamp(v, 0, 255);
    out.push_back(static_cast<uint8_t>(v + (rng() % 8 == 0 ? rng() % 16 : 0)));
  }
  return out;
}

// compressBound gives the worst-case size; compress2 then sets n to the real one, and the resize
// trims the buffer to it.
Bytes compress(const Bytes &data) {
  uLongf n = compressBound(data.size());
  Bytes out(n);
  compress2(out.data(), &n, data.data(), data.size(), 6);
  out.resize(n);
  return out;
}

// Decodes straight into out, one block after another. Each call may ask for 64 KiB whatever is
// left, so out needs that much room beyond the decoded size.
size_t inflateTavi(const Bytes &enc, Bytes &out) {
  PdfObject none;
  none.initNull();
  FlateStream s(new MemStream(reinterpret_cast<const char *>(enc.data()), 0,
                              static_cast<uint32_t>(enc.size()), &none),
                1, 1, 1, 8);
  s.reset();
  size_t total = 0;
  int n;
  while ((n = s.readBlock(out.data() + total, 1 << 16)) > 0) total += n;
  s.close();
  return total;
}

// Hands zlib the same 64 KiB output steps as inflateTavi. The loop ends on Z_STREAM_END and on
// errors alike; a stream that breaks off shows only as a short total.
size_t inflateZlib(const Bytes &enc, Bytes &out) {
  z_stream z = {};
  inflateInit(&z);
  z.next_in = const_cast<uint8_t *>(enc.data());
  z.avail_in = static_cast<uInt>(enc.size());
  size_t total = 0;
  int rc;
  do {
    z.next_out = out.data() + total;
    z.avail_out = 1 << 16;
    rc = inflate(&z, Z_NO_FLUSH);
    total = z.total_out;
  } while (rc == Z_OK);
  inflateEnd(&z);
  return total;
}

}  // namespace

int main(int argc, char **argv) {
  Bytes data;
  if (argc > 1) {
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
      fprintf(stderr, "cannot open %s\n", argv[1]);
      return 1;
    }
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
  } else {
    data = generate();
  }
  Bytes enc = compress(data);
  // The extra 64 KiB is the room both decoders need for their last request.
  Bytes out(data.size() + (1 << 16));

  using Clock = std::chrono::steady_clock;
  std::vector<double> tavi, zlib;
  for (int round = 0; round < 9; ++round) {
    auto t0 = Clock::now();
    size_t a = inflateTavi(enc, out);
    auto t1 = Clock::now();
    // The size test comes first, so memcmp stays within both buffers. The comparison runs between
    // t1 and t2 and counts towards neither decoder.
    if (a != data.size() || memcmp(out.data(), data.data(), a) != 0) {
      fprintf(stderr, "FlateStream output differs\n");
      return 1;
    }
    auto t2 = Clock::now();
    size_t b = inflateZlib(enc, out);
    auto t3 = Clock::now();
    if (b != data.size()) {
      fprintf(stderr, "zlib output differs\n");
      return 1;
    }
    tavi.push_back(std::chrono::duration<double>(t1 - t0).count());
    zlib.push_back(std::chrono::duration<double>(t3 - t2).count());
  }
  double mt = median(tavi), mz = median(zlib);
  printf("input: %zu bytes inflated from %zu\n", data.size(), enc.size());
  // Rates count decoded bytes in units of 10^6: 24 MiB in 0.1 s is about 252 MB/s.
  printf("tavi: %.1f ms (%.0f MB/s)\n", mt * 1e3, data.size() / mt / 1e6);
  printf("zlib: %.1f ms (%.0f MB/s)\n", mz * 1e3, data.size() / mz / 1e6);
  printf("ratio: %.2f\n", mt / mz);
  return 0;
}

// FoFiBase: the bytes of a font file with bounds-checked big-endian readers.
//
// Every reader of the three font-file parsers goes through these functions.
// A read that would leave the data returns 0 and clears the caller's ok
// flag; the flag is never set, so a run of reads can be checked once at the
// end ("sticky" failure). Positions and sizes are checked in 64 bits, so a
// position near INT_MAX cannot wrap around into the buffer.
#pragma once

#include <cstdint>

#include "util/ByteOutput.h"

class FoFiBase {
 public:
  // Font files above this size are refused by loadWholeFile.
  static constexpr int64_t maxFileLength = 256 * 1024 * 1024;

  virtual ~FoFiBase();

  // Reads a whole file into a new gAlloc block; null for a file that does not
  // open, is empty, is larger than maxFileLength or reads short.
  static char *loadWholeFile(const char *fileName, int *fileLength);

  int getU8(int64_t pos, bool &ok) const;
  int getS16(int64_t pos, bool &ok) const;
  int getU16(int64_t pos, bool &ok) const;
  uint32_t getU32(int64_t pos, bool &ok) const;
  // The big-endian value of size bytes (0 for a size below 1).
  uint32_t getUVar(int64_t pos, int size, bool &ok) const;
  // True when the size bytes from pos lie inside the data.
  bool checkRegion(int64_t pos, int64_t size) const;

  const unsigned char *getData() const { return data_; }
  int getLength() const { return length_; }

 protected:
  // Reads fileName whole and hands the bytes, owned, to make(buffer, length,
  // true); null when the file cannot be read.
  template <typename Make>
  static auto fromWholeFile(const char *fileName, Make make) -> decltype(make(nullptr, 0, true)) {
    int fileLength;
    char *buffer = loadWholeFile(fileName, &fileLength);
    if (!buffer) return nullptr;
    return make(buffer, fileLength, true);
  }

  // The buffer is borrowed unless ownsBuffer is set, in which case it must be
  // a gAlloc block and is freed with the parser.
  FoFiBase(const char *buffer, int length, bool ownsBuffer);

  unsigned char *fileBuffer_;  // the block as given
  const unsigned char *data_;  // where parsing reads (may start after fileBuffer)
  int length_;
  bool ownsBuffer_;
};

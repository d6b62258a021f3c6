/*
 * Loads font files into memory and reads big-endian numbers from them with a bounds check on each
 * access. Parsers built on it keep one ok flag over a run of reads and test it before they trust
 * the values, since a failed read yields a plain 0.
 */
#include "font/FoFiBase.h"

#include <cstdio>

#include "util/GMem.h"

// A null buffer or a negative length gives length_ 0, so every non-empty read fails instead of
// touching the pointer.
FoFiBase::FoFiBase(const char *buffer, int length, bool ownsBuffer)
    : fileBuffer_(reinterpret_cast<unsigned char *>(const_cast<char *>(buffer))),
      data_(reinterpret_cast<const unsigned char *>(buffer)),
      length_(buffer && length > 0 ? length : 0),
      ownsBuffer_(ownsBuffer) {}

FoFiBase::~FoFiBase() {
  // The block is freed by its original start, since data_ may point further in.
  if (ownsBuffer_) gFree(fileBuffer_);
}

char *FoFiBase::loadWholeFile(const char *fileName, int *fileLength) {
  *fileLength = 0;
  FILE *f = fopen(fileName, "rb");
  if (!f) return nullptr;
  char *buffer = nullptr;
  if (fseeko(f, 0, SEEK_END) == 0) {
    off_t size = ftello(f);
    // The size is tested before the casts to int below, which the 256 MiB limit keeps in range.
    if (size > 0 && size <= maxFileLength && fseeko(f, 0, SEEK_SET) == 0) {
      buffer = static_cast<char *>(gAlloc(static_cast<int>(size)));
      if (fread(buffer, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size)) {
        *fileLength = static_cast<int>(size);
      } else {
        gFree(buffer);
        buffer = nullptr;
      }
    }
  }
  fclose(f);
  return buffer;
}

bool FoFiBase::checkRegion(int64_t pos, int64_t size) const {
  // Subtracting avoids an overflowing pos + size: with length_ 100 and pos 90, size 10 passes and
  // 11 fails.
  return pos >= 0 && size >= 0 && pos <= length_ && size <= length_ - pos;
}

int FoFiBase::getU8(int64_t pos, bool &ok) const {
  if (pos < 0 || pos >= length_) {
    ok = false;
    return 0;
  }
  return data_[pos];
}

int FoFiBase::getS16(int64_t pos, bool &ok) const {
  int x = getU16(pos, ok);
  // Two's complement by hand: 0xFFFE is 65534 - 65536 = -2.
  return (x & 0x8000) ? x - 0x10000 : x;
}

int FoFiBase::getU16(int64_t pos, bool &ok) const {
  if (pos < 0 || pos + 1 >= length_) {
    ok = false;
    return 0;
  }
  return (data_[pos] << 8) | data_[pos + 1];
}

uint32_t FoFiBase::getU32(int64_t pos, bool &ok) const {
  if (pos < 0 || pos + 3 >= length_) {
    ok = false;
    return 0;
  }
  return (static_cast<uint32_t>(data_[pos]) << 24) | (data_[pos + 1] << 16) |
         (data_[pos + 2] << 8) | data_[pos + 3];
}

uint32_t FoFiBase::getUVar(int64_t pos, int size, bool &ok) const {
  if (!checkRegion(pos, size < 0 ? 0 : size)) {
    ok = false;
    return 0;
  }
  uint32_t x = 0;
  // With more than four bytes the earlier ones are shifted out and the last four remain.
  for (int i = 0; i < size; ++i) x = (x << 8) | data_[pos + i];
  return x;
}

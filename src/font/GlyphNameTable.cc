/*
 * Maps names to numbers by hashing a name to a slot and stepping forward, with wraparound, until
 * the name or an empty slot turns up. add() enlarges the array before it probes, so an empty slot
 * remains and the searches end. Entries are not removed singly, so no gap can cut a chain.
 */
#include "font/GlyphNameTable.h"

#include <cstring>

#include "util/GMem.h"

namespace {
// Bytes are read unsigned so that those above 127 add the same on each platform. "ab" gives 17 *
// 97 + 98 = 1747, slot 11 of 31.
unsigned int hashName(const char *name) {
  unsigned int h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
    h = 17 * h + *p;
  return h;
}
}  // namespace

GlyphNameTable::GlyphNameTable() : size_(31), count_(0) {
  slots_ = static_cast<Slot *>(gAllocArray(size_, sizeof(Slot)));
  memset(slots_, 0, sizeof(Slot) * static_cast<size_t>(size_));
}

GlyphNameTable::~GlyphNameTable() {
  for (int i = 0; i < size_; ++i) gFree(slots_[i].name);
  gFree(slots_);
}

int GlyphNameTable::hash(const char *name) const {
  return static_cast<int>(hashName(name) % static_cast<unsigned int>(size_));
}

void GlyphNameTable::add(const char *name, uint32_t code) {
  if (!name) return;
  // With 31 slots, an add() that finds 15 names grows the table to 63, even if it only replaces a
  // code.
  if (count_ >= size_ / 2) {
    // The larger table is made before anything changes: a failed allocation
    // leaves the table as it was.
    int oldSize = size_;
    Slot *old = slots_;
    int newSize = 2 * size_ + 1;
    Slot *grown = static_cast<Slot *>(gAllocArray(newSize, sizeof(Slot)));
    memset(grown, 0, sizeof(Slot) * static_cast<size_t>(newSize));
    slots_ = grown;
    size_ = newSize;
    for (int i = 0; i < oldSize; ++i) {
      if (!old[i].name) continue;
      int h = static_cast<int>(old[i].fullHash % static_cast<unsigned int>(size_));
      while (slots_[h].name) h = (h + 1) % size_;
      // The slot moves with its name pointer, so only the old array is freed afterwards.
      slots_[h] = old[i];
    }
    gFree(old);
  }
  unsigned int full = hashName(name);
  int h = static_cast<int>(full % static_cast<unsigned int>(size_));
  while (slots_[h].name && (slots_[h].fullHash != full || strcmp(slots_[h].name, name) != 0))
    h = (h + 1) % size_;
  if (slots_[h].name) {
    slots_[h].code = code;
  } else {
    slots_[h].name = gCopyString(name);
    slots_[h].code = code;
    slots_[h].fullHash = full;
    ++count_;
  }
}

uint32_t GlyphNameTable::lookup(const char *name) const {
  if (!name) return 0;
  unsigned int full = hashName(name);
  int h = static_cast<int>(full % static_cast<unsigned int>(size_));
  while (slots_[h].name) {
    if (slots_[h].fullHash == full && strcmp(slots_[h].name, name) == 0) return slots_[h].code;
    h = (h + 1) % size_;
  }
  // A name stored with code 0 looks the same as an absent one.
  return 0;
}

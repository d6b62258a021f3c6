#include "font/GlyphNameTable.h"

#include <cstring>

#include "util/GMem.h"

namespace {
unsigned int hashName(const char *name) {
  unsigned int h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
    h = 17 * h + *p;
  return h;
}
}  // namespace

GlyphNameTable::GlyphNameTable() : size(31), count(0) {
  slots = static_cast<Slot *>(gAllocArray(size, sizeof(Slot)));
  memset(slots, 0, sizeof(Slot) * static_cast<size_t>(size));
}

GlyphNameTable::~GlyphNameTable() {
  for (int i = 0; i < size; ++i) gFree(slots[i].name);
  gFree(slots);
}

int GlyphNameTable::hash(const char *name) const {
  return static_cast<int>(hashName(name) % static_cast<unsigned int>(size));
}

void GlyphNameTable::add(const char *name, uint32_t code) {
  if (!name) return;
  if (count >= size / 2) {
    // The larger table is made before anything changes: a failed allocation
    // leaves the table as it was.
    int oldSize = size;
    Slot *old = slots;
    int newSize = 2 * size + 1;
    Slot *grown = static_cast<Slot *>(gAllocArray(newSize, sizeof(Slot)));
    memset(grown, 0, sizeof(Slot) * static_cast<size_t>(newSize));
    slots = grown;
    size = newSize;
    for (int i = 0; i < oldSize; ++i) {
      if (!old[i].name) continue;
      int h = (int)(old[i].fullHash % (unsigned int)size);
      while (slots[h].name) h = (h + 1) % size;
      slots[h] = old[i];
    }
    gFree(old);
  }
  unsigned int full = hashName(name);
  int h = (int)(full % (unsigned int)size);
  while (slots[h].name && (slots[h].fullHash != full || strcmp(slots[h].name, name) != 0))
    h = (h + 1) % size;
  if (slots[h].name) {
    slots[h].code = code;
  } else {
    slots[h].name = gCopyString(name);
    slots[h].code = code;
    slots[h].fullHash = full;
    ++count;
  }
}

uint32_t GlyphNameTable::lookup(const char *name) const {
  if (!name) return 0;
  unsigned int full = hashName(name);
  int h = (int)(full % (unsigned int)size);
  while (slots[h].name) {
    if (slots[h].fullHash == full && strcmp(slots[h].name, name) == 0) return slots[h].code;
    h = (h + 1) % size;
  }
  return 0;
}

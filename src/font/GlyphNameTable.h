// Glyph name to number: the settings keep one table of glyph names to Unicode
// values and one of glyph names to MacRoman codes, which simple fonts use to
// find the text of a glyph name and its character in a TrueType cmap.
//
// An open-addressing hash table with linear probing, kept at most half full.
#pragma once

#include <cstdint>

class GlyphNameTable {
 public:
  GlyphNameTable();
  ~GlyphNameTable();
  GlyphNameTable(const GlyphNameTable &) = delete;
  GlyphNameTable &operator=(const GlyphNameTable &) = delete;

  // Stores the code of name (a copy of it), or replaces the code it had.
  void add(const char *name, uint32_t code);
  // The code of name, or 0 when it is absent.
  uint32_t lookup(const char *name) const;

  int getSize() const { return size_; }
  int getCount() const { return count_; }

  // h = 17 h + byte over the name's bytes, in 32-bit unsigned arithmetic,
  // modulo the table size.
  int hash(const char *name) const;

 private:
  struct Slot {
    char *name;
    uint32_t code;
    uint32_t fullHash;  // the name's hash before the modulo, compared before the name
  };

  Slot *slots_;
  int size_;
  int count_;
};

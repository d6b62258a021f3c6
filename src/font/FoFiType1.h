// FoFiType1: the font name and built-in encoding of a Type 1 font program.
//
// Both are read from the clear-text part that precedes eexec:
//   /FontName /Times-Roman def
//   /Encoding 256 array 0 1 255 {1 index exch /.notdef put} for
//   dup 65 /A put
//   ...
//   readonly def
// or "/Encoding StandardEncoding def". Nothing is decrypted. The program is
// parsed on the first query; a program without these entries simply gives
// no name or no encoding.
#pragma once

#include "font/FoFiBase.h"

class FoFiType1 : public FoFiBase {
 public:
  // A parser over the caller's buffer, which must outlive it. Never null.
  static FoFiType1 *createFromBuffer(const char *buffer, int length);
  // A parser over a copy of the file; null when the file cannot be read.
  static FoFiType1 *createFromFile(const char *fileName);

  ~FoFiType1() override;

  // The font name, or null.
  const char *fontName();
  // 256 glyph names (null entries for codes without one), or null. The
  // table is either the parser's own or FoFiStandardEncoding; it stays owned
  // by the parser.
  const char *const *encodingNames();

 private:
  FoFiType1(const char *buffer, int length, bool ownsBuffer);

  // The start of the line after the one at pos, or -1 at the end of the data.
  int nextLine(int pos) const;
  // Copies at most 255 bytes from pos, never past end, as a C string.
  void copyLine(int pos, int end, char *buf) const;
  void parse();
  int parseEncodingArray(int pos);

  char *name_;
  const char *const *encoding_;
  bool parsed_;
};

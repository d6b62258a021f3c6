// The XML export device: a raw-order text device whose page output is an
// XML document.  One Document element holds a Source element describing the
// PDF and one Page element per exported page; a page holds, by the export
// flags, its vector graphics (Stroke, Fill, Clip with Path and Point), its
// images (written as BMP files into a side folder and named by Image
// elements), and its text (Text lines with Font elements where the style
// changes and, word by word, one Char element per character).  With the
// embedded-font flag the document's font programs are copied into the side
// folder.
//
// With the "Unicode" switch on the document is UTF-8; otherwise it is in the
// settings' text encoding.  Whatever the document holds, the output is
// well-formed: attribute texts are escaped and stripped of control
// characters, and characters XML cannot carry are dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "text/TextOutputDev.h"

class CrossRefTable;
class GString;
class UnicodeMap;

// Bits of the export flag word that the device reads.
enum XmlExportFlags {
  xmlExportText = 1,
  xmlExportWordByWord = 2,
  xmlExportFont = 4,
  xmlExportGraph = 8,
  xmlExportEmbeddedImage = 16,
  xmlExportEmbeddedFont = 32
};

// The style a Font element states.
struct XmlFontStyle {
  const GString *name = nullptr;  // not owned
  double size = 0;
  int bold = 0;
  int italic = 0;

  // Stores the values; a name containing "bold" or "medi" (any case) makes
  // the style bold, one containing "ital" or "obli" italic.
  void set(const GString *fontName, double fontSize, int boldValue, int italicValue);
  bool differs(const XmlFontStyle &other) const;
  void copy(const XmlFontStyle &other) { *this = other; }
  void reset() { *this = XmlFontStyle(); }
};

class XmlOutputDev : public TextOutputDev {
 public:
  // outputName "-" writes to standard output.  info holds the eight
  // document information texts: title, subject, keywords, producer, author,
  // creation date, creator, modification date.  documentName may be null (a
  // document from memory).
  // The file is written under the document's engine settings.
  XmlOutputDev(const char *outputName, const char *documentName, const char *const info[8],
               EngineSettingsRef settings);
  ~XmlOutputDev() override;

  void setXRef(CrossRefTable *xref) { xref_ = xref; }
  const std::string &getFolder() const { return folder_; }

  bool isOk() override { return ok_; }
  bool needsNonText() override { return true; }

  void startPage(int pageNum, GraphicsState *state) override;
  void endPage() override { writePageText(); }
  void updateLineWidth(GraphicsState *state) override;
  void updateFillColor(GraphicsState *state) override;
  void updateStrokeColor(GraphicsState *state) override;
  void updateFont(GraphicsState *state) override { saveFontFile(state); }
  void stroke(GraphicsState *state) override;
  void fill(GraphicsState *state) override;
  void eoFill(GraphicsState *state) override;
  void clip(GraphicsState *state) override;
  void eoClip(GraphicsState *state) override;
  void drawImageMask(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                     bool invert, bool inlineImg) override;
  void drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                 ImageColorDecoder *colorMap, const int *maskColors, bool inlineImg) override;

  void writePageText();
  void saveFontFile(GraphicsState *state);
  void writePaths(GraphicsState *state);

  // The UTF-8 form of a code point: 1 to 4 bytes, 0 above U+10FFFF or when
  // the buffer is too small; a surrogate gives the form of U+FFFD.
  static int encodeUtf8(uint32_t u, char *buf, int size);
  // The text of an attribute value: the five markup characters as entities,
  // control characters as spaces; with asciiOnly every byte above 0x7F a
  // space, with utf8 every byte that is not part of a valid UTF-8 sequence.
  static std::string escapeAttribute(const char *text, bool asciiOnly, bool utf8);
  // A number rounded to the nearest integer, halves away from zero, "0" for
  // a negative zero or a value that is not finite.
  static std::string rounded(double v);
  // The file extension of a font type's embedded program.
  static const char *fontFileExtension(int fontType);

 private:
  void write(const std::string &s);
  void writeCropClip(GraphicsState *state);
  void writeGraphic(GraphicsState *state, const std::string &open, const char *close);
  void writeImage(GraphicsState *state, Stream *str, int width, int height,
                  ImageColorDecoder *colorMap, const int *maskColors, bool inlineImg, bool mask,
                  bool invert);

  // The output file, closed with the device also when its constructor
  // fails half-way; standard output is left open.
  struct OutputFile {
    FILE *file = nullptr;
    bool close = false;
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile() {
      if (file && close) std::fclose(file);
    }
  };

  bool ok_ = false;
  OutputFile output_;
  FILE *out_ = nullptr;  // output_.file
  bool unicode_ = true;
  XmlFontStyle style_;
  int options_ = 0;
  std::string strokeColor_;
  std::string fillColor_;
  double lineWidth_ = 0;
  CrossRefTable *xref_ = nullptr;
  std::string folder_;  // empty when no side folder is needed
  std::set<std::string> fontFilesSeen_;
};

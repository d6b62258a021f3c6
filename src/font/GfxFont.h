// The fonts of a page's resources.  Each entry of a "Font" resource
// dictionary
//
//   /F1 12 0 R   with   12 0 obj << /Type /Font /Subtype /Type1
//                                   /BaseFont /Helvetica >> endobj
//
// becomes one font object: a Gfx8BitFont for the simple fonts (one byte per
// character) or a GfxCIDFont for the composite Type 0 fonts.  GfxFont holds
// what both read from the font dictionary and its font descriptor: names,
// the font type, the descriptor flags and metrics, and where the font program
// is (an embedded stream or a file in the configured font folders).
//
// The type number follows the subtype and the font-file key of the
// descriptor, and can name a kind that the object's class cannot be (a
// "FontFile" on a CID descendant gives type 1).  Such a font keeps its type
// number but counts as not embedded, and code that needs one of the two
// classes asks isCIDFont() (or uses as8BitFont() / asCIDFont()) before it
// casts.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "pdf/DocumentAttachment.h"
#include "pdf/EngineContext.h"
#include "pdf/PdfObject.h"
#include "util/RefCounted.h"
#include "util/SharedRef.h"

class CrossRefTable;
class EngineSettings;
class Gfx8BitFont;
class GfxCIDFont;
class GString;
class PdfDictionary;
class ToUnicodeMap;

enum GfxFontType : int32_t {
  fontUnknownType = 0,
  fontType1 = 1,
  fontType1C = 2,
  fontType1COT = 3,  // Type 1C inside OpenType
  fontType3 = 4,
  fontTrueType = 5,
  fontTrueTypeOT = 6,
  fontCIDType0 = 7,
  fontCIDType0C = 8,
  fontCIDType0COT = 9,
  fontCIDType2 = 10,
  fontCIDType2OT = 11
};

// How a font's encoding was given; fontEncodingNone when no case applies.
enum GfxFontEncodingKind : int32_t {
  fontEncodingExplicit = 0,         // a named base encoding, Differences, or a standard font's
  fontEncodingIdentityH = 1,        // "Identity" or "Identity-H"
  fontEncodingIdentityV = 2,        // "Identity-V"
  fontEncodingFromFontFile = 3,     // the font program's own encoding
  fontEncodingDiffsOnFontFile = 4,  // Differences over the font program's encoding
  fontEncodingNone = -1
};

// Font-descriptor flag bits.
constexpr int fontFixedWidth = 0x1;
constexpr int fontSerif = 0x2;
constexpr int fontSymbolic = 0x4;
constexpr int fontItalic = 0x40;
constexpr int fontBold = 0x40000;

// A font made is held once; dropping the last hold deletes it.  Documents
// share their fonts between threads.
class GfxFont : public RefCounted<GfxFont, RefCountThreads::kShared> {
 public:
  // A new font for the font dictionary; the caller tests isOk().
  static GfxFont *makeFont(CrossRefTable *xref, const char *tag, PdfRef id,
                           PdfDictionary *fontDict);

  GfxFont(const char *tag, PdfRef id, GString *name);  // takes over name
  virtual ~GfxFont();
  GfxFont(const GfxFont &) = delete;
  GfxFont &operator=(const GfxFont &) = delete;

  virtual bool isCIDFont() const { return false; }
  virtual int getWMode() const { return 0; }
  // Decodes the character at the start of s (len bytes): its code, up to
  // uSize Unicode values (their number in *uLen), its advance (dx, dy) and
  // its vertical-writing origin (ox, oy), all for a font size of 1; the
  // result is the number of bytes used.
  virtual int getNextChar(const char *s, int len, uint32_t *code, uint32_t *u, int uSize, int *uLen,
                          double *dx, double *dy, double *ox, double *oy) = 0;

  // Checked downcasts: null when the font is of the other class.
  Gfx8BitFont *as8BitFont();
  GfxCIDFont *asCIDFont();
  // False when the type number names a kind of the other class (a simple
  // font of type 8 to 11, a composite font of type 0 to 6).
  bool typeMatchesClass() const;

  bool isOk() const { return ok_; }
  GString *getTag() const { return tag_; }
  PdfRef getID() const { return id_; }
  GString *getName() const { return name_; }
  GString *getBaseFontName() const { return baseFontName_; }
  GfxFontType getType() const { return type_; }
  GfxFontEncodingKind getEncodingKind() const { return encodingKind_; }
  int getFlags() const { return flags_; }
  bool isFixedWidth() const { return flags_ & fontFixedWidth; }
  bool isSerif() const { return flags_ & fontSerif; }
  bool isSymbolic() const { return flags_ & fontSymbolic; }
  bool isItalic() const { return flags_ & fontItalic; }
  bool isBold() const { return flags_ & fontBold; }
  GString *getEmbeddedFontName() const { return embFontName_; }
  PdfRef getEmbeddedFontID() const { return embFontID_; }
  bool isEmbedded() const { return embFontID_.num >= 0; }
  GString *getExtFontFile() const { return extFontFile_; }
  const double *getFontMatrix() const { return fontMat_; }
  const double *getFontBBox() const { return fontBBox_; }
  double getMissingWidth() const { return missingWidth_; }
  double getAscent() const { return ascent_; }
  double getDescent() const { return descent_; }

  // The font program from the font folders; a gAlloc block or null.
  char *readExternalFontFile(int *len);
  // The embedded font program; a gAlloc block, or null (the font then counts
  // as not embedded from here on when the stream is missing or too big).
  char *readEmbeddedFontFile(CrossRefTable *xref, int *len);

 protected:
  void readFontDescriptor(CrossRefTable *xref, PdfDictionary *fontDict);
  // The "ToUnicode" stream merged into ctu (returned), or a new map; null
  // when the entry is not a stream.
  ToUnicodeMap *readToUnicode(PdfDictionary *fontDict, int nBits, ToUnicodeMap *ctu);
  // The text of a CMap stream (ToUnicode or embedded encoding), read up to
  // the cap of 16 MiB that no real CMap reaches.
  static GString *readCMapText(PdfObject *streamObj);
  // The external font file for the font's name, from the settings the
  // document was opened under.
  void locateFontFile(EngineSettings *settings);
  // The settings a font of the document of xref is made under: the
  // document's.  A font made outside any document (a null table) takes the
  // settings in force.
  static EngineSettingsRef settingsFor(CrossRefTable *xref);
  // A font whose type names the other class counts as not embedded.
  void dropMismatchedFontFile();

  GString *tag_;
  PdfRef id_;
  GString *name_;
  GString *baseFontName_;  // may be the same object as name
  GfxFontType type_;
  GfxFontEncodingKind encodingKind_;
  int flags_;
  GString *embFontName_;
  PdfRef embFontID_;
  GString *extFontFile_;
  double fontMat_[6];
  double fontBBox_[4];
  double missingWidth_;
  double ascent_;
  double descent_;
  bool ok_;
};

// The fonts of one document made from referenced font dictionaries, kept
// across pages: a document shares its fonts between pages and form
// XObjects, and making one reads its descriptor, encoding, ToUnicode map
// and embedded program.  At most maxFonts are kept, the oldest released
// first; a font stays alive while a FontDictionary holds it.
class GfxFontCache : public DocumentAttachment {
 public:
  static constexpr int maxFonts = 64;
  // The cache of the document the table reads, made on the first call.
  static GfxFontCache *of(CrossRefTable *xref);

  GfxFontCache() = default;
  ~GfxFontCache() override;
  GfxFontCache(const GfxFontCache &) = delete;
  GfxFontCache &operator=(const GfxFontCache &) = delete;

  // The font made for id under the resource key tag, held once more for
  // the caller, or null.  The document's fonts are all made under its
  // engine settings, which do not change while it is open.
  GfxFont *find(PdfRef id, const char *tag);
  // Keeps a hold on a usable font.
  void add(GfxFont *font);

 private:
  std::mutex lock_;
  SharedRef<GfxFont> fonts_[maxFonts];
  int next_ = 0;
};

// The fonts of one "Font" resource dictionary, found by resource key.
class FontDictionary {
 public:
  // fontDictRef is the reference of the resource dictionary, or null when it
  // was direct (it numbers the direct fonts).
  FontDictionary(CrossRefTable *xref, const PdfRef *fontDictRef, PdfDictionary *fontDict);
  ~FontDictionary();
  FontDictionary(const FontDictionary &) = delete;
  FontDictionary &operator=(const FontDictionary &) = delete;

  // Fonts of referenced font dictionaries come from the document's font
  // cache when made there before.
  // The first font made under that key, or null.
  GfxFont *lookup(const char *tag) const;
  int getNumFonts() const { return numFonts_; }
  GfxFont *getFont(int i) const { return fonts_[i].get(); }

 private:
  // Empty: the public constructor starts from this one, so that a throw
  // while it makes the fonts runs the destructor.
  FontDictionary() = default;

  std::vector<SharedRef<GfxFont>> fonts_;  // null where a font could not be made
  int numFonts_ = 0;
};

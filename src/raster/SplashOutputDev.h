// The page rendering device: the output device that draws pages into a
// raster bitmap through the rasteriser.  The interpreter drives it through
// OutputDev; its owners read (or take) the finished bitmap.
//
// One device serves many documents and pages: startDocument makes a new
// font engine, startPage a rasteriser (and a bitmap when the size changed)
// erased to the paper colour, and endPage composites what was drawn over the
// paper.  Text goes glyph by glyph through the glyph layer, with the scaled
// font chosen lazily at the first glyph after a text-state change; Type 3
// glyphs run their procedures on the device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/OutputDev.h"
#include "font/FoFiTrueType.h"
#include "pdf/PdfObject.h"
#include "raster/SplashHalftoneScreen.h"
#include "raster/SplashTypes.h"
#include "raster/SplashVectorPath.h"

class CrossRefTable;
class DisplayFontParam;
class Function;
class GfxColorSpace;
class GfxAxialShading;
class GfxRadialShading;
class GfxUnivariateShading;
class GraphicsPath;
class Gfx8BitFont;
class GfxCIDFont;
class GfxFont;
class GString;
class ImageColorDecoder;
class SplashFont;
class SplashFontEngine;
class SplashFontFile;
class SplashOutFontFileID;
struct RenderedGlyph;
struct SplashPaint;
struct SplashRasterBitmap;
struct SplashRasterizer;
struct SplashVectorPath;
struct GfxFixedColor;
struct Type3GlyphCacheTag;

// Rendered Type 3 glyphs of one font at one CTM.
struct Type3GlyphCacheTag {
  uint16_t code;
  uint16_t mru;  // bit 15 valid, bits 0..14 age
};

class Type3GlyphCache {
 public:
  // The largest cell that is cached at all.
  static constexpr int64_t maxCellBytes = 0xFFFFF;

  Type3GlyphCache(PdfRef fontID, double m11, double m12, double m21, double m22, int glyphX,
                  int glyphY, int glyphW, int glyphH, bool validBBox, bool aa);
  ~Type3GlyphCache();
  Type3GlyphCache(const Type3GlyphCache &) = delete;
  Type3GlyphCache &operator=(const Type3GlyphCache &) = delete;

  bool matches(PdfRef fontID, double m11, double m12, double m21, double m22) const {
    return fontID == fontID_ && m11 == m11_ && m12 == m12_ && m21 == m21_ && m22 == m22_;
  }

  PdfRef fontID_;
  double m11_, m12_, m21_, m22_;
  int32_t glyphX_, glyphY_;
  int32_t glyphW_, glyphH_;
  int32_t validBBox_;
  int32_t aa_;
  int64_t glyphSize_;
  int32_t cacheSets_;
  int32_t cacheAssoc_;
  uint8_t *cacheData_;
  Type3GlyphCacheTag *cacheTags_;
};

struct Type3GlyphFrame {
  uint16_t code;
  Type3GlyphCache *cache;
  Type3GlyphCacheTag *cacheTag;
  uint8_t *cacheData;
  SplashRasterBitmap *origBitmap;
  SplashRasterizer *origRasterizer;
  double origCTM4, origCTM5;
  Type3GlyphFrame *next;
};

// One open transparency group: where its bitmap lies in the parent and
// what drawing went to before it.
struct SplashGroupFrame {
  int32_t tx, ty;
  SplashRasterBitmap *groupBitmap;    // owned until painted or made a mask
  GfxColorSpace *blendingColorSpace;  // not owned
  int32_t isolated;
  SplashRasterBitmap *origBitmap;
  SplashRasterizer *origRasterizer;
  SplashGroupFrame *next;
};

class SplashOutputDev : public OutputDev {
 public:
  static constexpr int type3CacheCount = 8;

  SplashOutputDev(SplashPixelMode colorMode, int bitmapRowPad, bool reverseVideo,
                  const SplashColor paperColor, bool bitmapTopDown, bool allowAntialias,
                  int deviceCode);
  ~SplashOutputDev() override;

  bool isUpsideDown() override { return true; }
  bool wantsDrawChar() override { return true; }
  bool wantsType3Interpretation() override { return true; }
  // Axial and radial shadings are drawn pixel by pixel (SplashOutputDevShading.cc).
  bool wantsShadedFill() override { return true; }
  bool axialShadedFill(GraphicsState *state, GfxAxialShading *shading) override;
  bool radialShadedFill(GraphicsState *state, GfxRadialShading *shading) override;

  // Before the first page of each document.
  void startDocument(CrossRefTable *docXRef);
  void startPage(int pageNum, GraphicsState *state) override;
  void endPage() override;

  void saveState(GraphicsState *state) override;
  void restoreState(GraphicsState *state) override;
  void updateAll(GraphicsState *state) override;
  void updateMatrix(GraphicsState *state, double a, double b, double c, double d, double e,
                    double f) override;
  void updateLineDash(GraphicsState *state) override;
  void updateFlatness(GraphicsState *state) override;
  void updateLineJoin(GraphicsState *state) override;
  void updateLineCap(GraphicsState *state) override;
  void updateMiterLimit(GraphicsState *state) override;
  void updateLineWidth(GraphicsState *state) override;
  void updateFillColor(GraphicsState *state) override;
  void updateStrokeColor(GraphicsState *state) override;
  void updateBlendMode(GraphicsState *state) override;
  void updateFillOpacity(GraphicsState *state) override;
  void updateStrokeOpacity(GraphicsState *state) override;
  void updateFont(GraphicsState *state) override;

  void stroke(GraphicsState *state) override;
  void fill(GraphicsState *state) override;
  void eoFill(GraphicsState *state) override;
  void clip(GraphicsState *state) override;
  void eoClip(GraphicsState *state) override;
  void clipToStrokePath(GraphicsState *state) override;

  void drawChar(GraphicsState *state, double x, double y, double dx, double dy, double originX,
                double originY, uint32_t code, int nBytes, const uint32_t *u, int uLen) override;
  bool beginType3Char(GraphicsState *state, double x, double y, double dx, double dy, uint32_t code,
                      const uint32_t *u, int uLen) override;
  void endType3Char(GraphicsState *state) override;
  void endTextObject(GraphicsState *state) override;
  bool hasTextClipGlyphs() override { return textClipPath_ != nullptr; }
  void type3SetWidth(GraphicsState *state, double wx, double wy) override;

  bool beginImageMaskClip(GraphicsState *state, Stream *str, int width, int height, bool invert,
                          bool inlineImg) override;
  void endImageMaskClip(GraphicsState *state) override;
  void drawImageMask(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                     bool invert, bool inlineImg) override;
  void drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                 ImageColorDecoder *colorMap, const int *maskColors, bool inlineImg) override;
  void drawMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                       ImageColorDecoder *colorMap, Stream *maskStr, int maskWidth, int maskHeight,
                       bool maskInvert) override;
  void drawSoftMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                           ImageColorDecoder *colorMap, Stream *maskStr, int maskWidth,
                           int maskHeight, ImageColorDecoder *maskColorMap) override;

  void beginTransparencyGroup(GraphicsState *state, const double *bbox,
                              GfxColorSpace *blendingColorSpace, bool isolated, bool knockout,
                              bool forSoftMask) override;
  void endTransparencyGroup(GraphicsState *state) override;
  void paintTransparencyGroup(GraphicsState *state, const double *bbox) override;
  void setSoftMask(GraphicsState *state, const double *bbox, bool alpha, Function *transferFunc,
                   const GfxFixedColor *backdrop) override;
  void clearSoftMask(GraphicsState *state) override;

  bool getVectorAntialias() override;
  void setVectorAntialias(bool vaa) override;

  // The current bitmap; the device keeps it.
  SplashRasterBitmap *getBitmap() { return bitmap_; }
  // Whether the last page's bitmap was over the page-bitmap budget (or could
  // not be allocated), so that the page was drawn into a single pixel.
  bool pageBitmapTooLarge() const { return pageBitmapTooLarge_; }
  // The bytes a page of w x h pixels takes in this mode: its bitmap with the
  // alpha plane and the copy its caller makes; the page-bitmap budget is held
  // against it.
  static double pageBitmapBytes(SplashPixelMode mode, int rowPad, int64_t w, int64_t h);
  // Hands the current bitmap over and leaves a fresh 1 x 1 one.
  SplashRasterBitmap *takeBitmap();
  SplashRasterizer *getRasterizer() { return rasterizer_; }
  SplashFontEngine *getFontEngine() { return fontEngine_; }
  SplashFont *getCurrentFont() { return font_; }
  bool getFontNeedsUpdate() const { return needFontUpdate_ != 0; }
  const SplashHalftoneParams &getScreenParams() const { return screenParams_; }
  int getType3CacheCount() const { return nT3Fonts_; }
  Type3GlyphCache *getType3Cache(int i) const { return t3GlyphCaches_[i]; }
  SplashVectorPath *getTextClipPath() const { return textClipPath_; }

  void setupScreen(double hDPI, double vDPI);
  // A new solid paint of grey or RGB (16.16 components) for the colour mode.
  SplashPaint *convertColor(int gray, const int *rgb);
  // A 16.16 component as a byte, clamped.
  static uint8_t colorToByte(int c);

  SplashVectorPathHolder convertPath(GraphicsState *state, GraphicsPath *path);
  void doUpdateFont(GraphicsState *state);
  void drawCachedType3Glyph(Type3GlyphCache *cache, Type3GlyphCacheTag *tag, uint8_t *data);

 private:
  // The parsed TrueType file at path, kept for the next font that uses the
  // same installed file (one display font often serves many fonts), or
  // null where it does not parse.
  FoFiTrueType *installedTrueType(const char *path);
  // The phases of doUpdateFont for a font whose file is not loaded yet.
  // loadFontFile finds the program (embedded, external or a display font)
  // and loads it with the loader of its type; null when there is none or it
  // does not load.  The id passes to the font file it returns.
  SplashFontFile *loadFontFile(GfxFont *gfxFont, SplashOutFontFileID *id);
  // Writes the embedded program to a new temporary file, named in tmpName
  // (the caller's); false when it cannot be written.
  bool copyEmbeddedFont(GfxFont *gfxFont, GString **tmpName);
  // The display font (with a file) of a font without a program, or null; a
  // substitute chosen by the flags is recorded in the id.  A CID font of the
  // identity collections may get its Latin face loaded at once instead, in
  // latinFace.
  DisplayFontParam *chooseDisplayFont(GfxFont *gfxFont, SplashOutFontFileID *id,
                                      SplashFontFile **latinFace);
  // The code-to-glyph maps (gAlloc'd, len entries, null for none) of a
  // simple TrueType font and of a CID TrueType font, the latter through
  // ToUnicode and the Unicode cmap for a display font.
  uint16_t *trueTypeCodeToGid(Gfx8BitFont *f8, const char *path, bool temporary, int *len);
  uint16_t *cidToGid(GfxCIDFont *fCID, const char *path, bool displayFont, int *len);
  // Sets fontLacksGlyphs_ and, for a CID font whose face lacks glyphs, the
  // fallback face at the same matrix.
  void loadFallbackFont(GfxFont *gfxFont, SplashFontFile *fontFile, const double *textMat);
  SplashPixelMode imageSourceMode() const {
    return colorMode_ == splashModeMono1 ? splashModeMono8 : colorMode_;
  }
  uint8_t *buildImageLookup(ImageColorDecoder *colorMap);
  // The device bytes (3, in the colour mode) of grey or RGB (16.16).
  void deviceColor(int gray, const int *rgb, uint8_t *out) const;
  // The device colours of the shading at even steps of its parameter.
  void buildShadeTable(GfxUnivariateShading *shading, std::vector<uint8_t> *out);
  // Frees the innermost group frame and its bitmap.
  void popGroupFrame();
  // Drawing goes back to the page, and every open group is dropped.
  void dropGroups();

  SplashPixelMode colorMode_;
  int32_t bitmapRowPad_;
  int32_t bitmapTopDown_;
  int32_t allowAntialias_;
  int32_t vectorAntialias_;
  int32_t reverseVideo_;
  SplashColor paperColor_;
  SplashHalftoneParams screenParams_;
  CrossRefTable *xref_;
  SplashRasterBitmap *bitmap_;
  bool pageBitmapTooLarge_ = false;
  SplashRasterizer *rasterizer_;
  SplashFontEngine *fontEngine_;
  Type3GlyphCache *t3GlyphCaches_[type3CacheCount];
  int32_t nT3Fonts_;
  Type3GlyphFrame *t3GlyphStack_;
  int32_t haveT3Dx_;
  SplashFont *font_;
  // font_'s face lacks some of the font's glyphs (its file says which): the
  // face that draws those, or null when none does and they are left out.
  bool fontLacksGlyphs_ = false;
  SplashFont *fallbackFont_ = nullptr;
  int32_t needFontUpdate_;
  SplashVectorPath *textClipPath_;
  SplashGroupFrame *groupStack_;
  std::string installedTrueTypePath_;
  std::unique_ptr<FoFiTrueType> installedTrueType_;
};

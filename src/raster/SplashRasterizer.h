// The software rasteriser: one object per bitmap drawn into (the page, a
// transparency group, a soft mask), holding the current drawing state and
// its saved states, the anti-aliasing buffer and the gamma table that turns
// sub-sample coverage into shape.  It fills and strokes paths, draws glyphs,
// image masks and images, and composites bitmaps, every pixel through the
// pixel pipe (SplashPixelPipe.h).
//
// All operations are static functions on the plain record, taking the
// rasteriser first; drawing operations return a SplashStatus.
#pragma once

#include <cstdint>

#include "raster/SplashDrawState.h"
#include "raster/SplashDrawnRows.h"
#include "raster/SplashTypes.h"

struct RenderedGlyph;
struct SplashHalftoneParams;
struct SplashHalftoneScreen;
struct SplashPaint;
struct SplashPixelPipe;
struct SplashRasterBitmap;
struct SplashVectorPath;
class SplashFont;

// Fills the buffer with one byte per sample of the next mask row: 1 paints.
typedef bool (*SplashImageMaskSource)(void *data, uint8_t *row);
// Fills the colour buffer with the next image row (1 byte per sample for
// grey, 3 for red, green, blue) and, when given, the alpha buffer.
typedef bool (*SplashImageSource)(void *data, uint8_t *colorRow, uint8_t *alphaRow);
// Fills in the colours (3 bytes a pixel, in the bitmap's colour mode) of
// the n pixels of device row y from column x0 on, and for each whether it
// is painted (non-zero); false when no pixel of the row is.
typedef bool (*SplashShadedRowSource)(void *data, int y, int x0, int n, uint8_t *colours,
                                      uint8_t *painted);

struct SplashRasterizer {
  SplashRasterBitmap *bitmap;  // not owned
  SplashDrawState *state;
  SplashRasterBitmap *aaBuffer;
  int32_t aaBufferY;
  SplashRasterBitmap *alpha0Bitmap;  // not owned
  int32_t alpha0X, alpha0Y;
  double aaGamma[17];
  int32_t vectorAntialias;
  // The spans drawing may have changed since eraseBitmap cleared the whole
  // bitmap to alpha 0; null before such an erase (every pixel counts as
  // drawn).  Owned.
  SplashDrawnRows *drawnRows;

  // Construction and state -------------------------------------------------
  static SplashRasterizer *create(SplashRasterBitmap *bitmap, bool vectorAntialias,
                                  const SplashHalftoneScreen *screen,
                                  const SplashHalftoneParams *params);
  static int destroy(SplashRasterizer *r);
  static void pushState(SplashRasterizer *r);
  static SplashStatus popState(SplashRasterizer *r);

  static double *getMatrix(SplashRasterizer *r) { return r->state->matrix; }
  static SplashHalftoneScreen *getScreen(SplashRasterizer *r) { return r->state->screen; }
  static int getVectorAntialias(SplashRasterizer *r) { return r->vectorAntialias; }

  static void setMatrix(SplashRasterizer *r, const double *m);
  static void setStrokePaint(SplashRasterizer *r, SplashPaint *paint);
  static void setFillPaint(SplashRasterizer *r, SplashPaint *paint);
  static void setBlendFunction(SplashRasterizer *r, SplashBlendFunction f);
  static void setStrokeAlpha(SplashRasterizer *r, double a);
  static void setFillAlpha(SplashRasterizer *r, double a);
  static void setLineWidth(SplashRasterizer *r, double w);
  static void setLineCap(SplashRasterizer *r, int32_t cap);
  static void setLineJoin(SplashRasterizer *r, int32_t join);
  static void setMiterLimit(SplashRasterizer *r, double limit);
  static void setFlatness(SplashRasterizer *r, double flatness);
  static void setLineDash(SplashRasterizer *r, const double *array, int32_t count, double phase);
  static void setStrokeAdjust(SplashRasterizer *r, int32_t flag);
  // Ignored (anti-aliasing stays off) for a rasteriser made without it,
  // since that one has no buffer.
  static void setVectorAntialias(SplashRasterizer *r, int32_t flag);
  static void setSoftMask(SplashRasterizer *r, SplashRasterBitmap *mask);
  static void setInNonIsolatedGroup(SplashRasterizer *r, SplashRasterBitmap *alpha0Bitmap,
                                    int32_t alpha0X, int32_t alpha0Y);
  static SplashStatus intersectClipWithPath(SplashRasterizer *r, const SplashVectorPath *path,
                                            bool evenOdd);
  static void eraseBitmap(SplashRasterizer *r, SplashColorConstPtr colour, uint8_t alpha);
  // Records that columns x0..x1 of row y may change; every store into the
  // bitmap is covered by such a mark.
  static void markDrawn(SplashRasterizer *r, int x0, int x1, int y) {
    if (r->drawnRows) r->drawnRows->mark(x0, x1, y);
  }
  // eraseBitmap(r, colour, 0) for a bitmap erased so before, rewriting only
  // the colours of the marked spans (and the whole alpha plane); then hands
  // the marks, cleared, to the rasteriser next that takes over the bitmap.
  // False, changing nothing, where the bitmap was not erased with colour
  // and tracked since.
  static bool eraseDrawn(SplashRasterizer *r, SplashColorConstPtr colour, SplashRasterizer *next);

  // Flattening in user space -------------------------------------------------
  static void deviceTransform(const double *m, double x, double y, double *tx, double *ty) {
    *tx = m[0] * x + m[2] * y + m[4];
    *ty = m[1] * x + m[3] * y + m[5];
  }
  // With box (xMin, yMin, xMax, yMax after the matrix), a piece of a curve
  // whose control points all lie beyond one side of it is taken as its
  // chord.
  static SplashVectorPath *flattenAllCurves(const SplashVectorPath *path, const double *matrix,
                                            double flatness, const double *box = nullptr);
  static void subdivideCurve(double x0, double y0, double x1, double y1, double x2, double y2,
                             double x3, double y3, const double *matrix, double flatnessSq,
                             SplashVectorPath *out, const double *box = nullptr);
  static double pointDistance(double x0, double y0, double x1, double y1);

  // Pixel runs (SplashPixelPipe.cc) ------------------------------------------
  static void drawClippedRun(SplashRasterizer *r, SplashPixelPipe *pipe, int x0, int x1, int y,
                             bool noClip);
  static void drawClippedPoint(SplashRasterizer *r, SplashPixelPipe *pipe, int x, int y,
                               bool noClip);
  static void drawAntialiasedRun(SplashRasterizer *r, SplashPixelPipe *pipe, int x0, int x1, int y);
  static void resetAAPointRow(SplashRasterizer *r) { r->aaBufferY = -1; }
  static void drawAntialiasedPoint(SplashRasterizer *r, SplashPixelPipe *pipe, int x, int y);

  // Fill and stroke (SplashRasterizerFillStroke.cc) -----------------------------------------------
  static SplashStatus fillPath(SplashRasterizer *r, const SplashVectorPath *path, bool evenOdd);
  static SplashStatus fillPathWithPaint(SplashRasterizer *r, const SplashPaint *paint,
                                        const SplashVectorPath *path, bool evenOdd, double alpha);
  static SplashStatus strokePath(SplashRasterizer *r, const SplashVectorPath *path);
  static void strokeHairline(SplashRasterizer *r, const SplashVectorPath *path);
  static void strokeThick(SplashRasterizer *r, const SplashVectorPath *path);
  static SplashVectorPath *buildStrokeOutline(SplashRasterizer *r, const SplashVectorPath *path,
                                              bool flatten);
  // The outline of the segments starting at points first .. end - 1 of a
  // flat path, whose subpath starts at point subStart; with hints, the
  // stroke-adjustment hints too.  Without hints, segments that can paint
  // nothing in the clip and the bitmap are left out; with mergeRuns,
  // segments running straight on in one direction make one rectangle.
  static SplashVectorPath *buildStrokeOutlinePart(SplashRasterizer *r, const SplashVectorPath *path,
                                                  int first, int end, int subStart, bool hints,
                                                  bool mergeRuns);
  static SplashVectorPath *applyDash(SplashRasterizer *r, const SplashVectorPath *path);

  // Glyphs, image masks and images (SplashRasterizerImage.cc) -------------------------------------
  static SplashStatus drawCharacter(SplashRasterizer *r, double x, double y, int32_t code,
                                    SplashFont *font);
  static SplashStatus drawGlyphAt(SplashRasterizer *r, double x, double y,
                                  const RenderedGlyph *glyph);
  static SplashStatus drawGlyphBitmap(SplashRasterizer *r, int32_t x0, int32_t y0,
                                      const RenderedGlyph *glyph);
  static SplashStatus fillMaskImage(SplashRasterizer *r, SplashImageMaskSource src, void *data,
                                    int32_t w, int32_t h, const double *matrix, bool glyphMode);
  static SplashStatus drawScaledImage(SplashRasterizer *r, SplashImageSource src, void *data,
                                      SplashPixelMode srcMode, bool hasAlpha, int32_t w, int32_t h,
                                      const double *matrix);

  // Shaded fills (SplashRasterizerShading.cc) ----------------------------------------------------
  // Paints the pixels inside the clip with the colours src gives, each once,
  // with the fill alpha, blend function and soft mask of the state.
  static SplashStatus fillShaded(SplashRasterizer *r, SplashShadedRowSource src, void *data);

  // Compositing (SplashRasterizerComposite.cc) ----------------------------------------------------
  static SplashStatus blendBitmap(SplashRasterizer *r, const SplashRasterBitmap *src, int32_t xSrc,
                                  int32_t ySrc, int32_t xDest, int32_t yDest, int32_t w, int32_t h,
                                  bool noClip, bool nonIsolated);
  static SplashStatus copyRect(SplashRasterizer *r, const SplashRasterBitmap *src, int32_t xSrc,
                               int32_t ySrc, int32_t xDest, int32_t yDest, int32_t w, int32_t h);
  static void blendOverBackground(SplashRasterizer *r, SplashColorConstPtr colour);
};

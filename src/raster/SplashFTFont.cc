#include "raster/SplashFTFont.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include "raster/SplashFTFontEngine.h"
#include "raster/SplashFTFontFile.h"
#include "raster/SplashTypes.h"
#include "raster/SplashVectorPath.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {

FT_Fixed toFixed(double v) {
  return static_cast<FT_Fixed>(splashSatInt(v * 65536));
}

struct GlyphOutlineState {
  SplashVectorPath *path;
  double textScale_;
  int needClose;
  // A failed allocation in a callback: it must not unwind through the font
  // library's frames, so the callback stops the walk and glyphOutline
  // throws it once the library has returned.
  bool failed;
};

// Runs a callback's body; a failed allocation is noted and stops the walk
// (a non-zero answer).
template <class Body>
int guarded(GlyphOutlineState *s, Body body) {
  try {
    body();
    return 0;
  } catch (const GMemException &) {
    s->failed = true;
  } catch (const std::bad_alloc &) {
    s->failed = true;
  }
  return 1;
}

inline double scaled(const GlyphOutlineState *s, FT_Pos v) {
  return static_cast<double>(v) * s->textScale_ * 0.015625;
}

int outlineMoveTo(const FT_Vector *pt, void *data) {
  GlyphOutlineState *s = static_cast<GlyphOutlineState *>(data);
  return guarded(s, [&] {
    if (s->needClose) {
      SplashVectorPath::closeSubpath(s->path);
      s->needClose = 0;
    }
    SplashVectorPath::beginSubpath(s->path, scaled(s, pt->x), scaled(s, pt->y));
  });
}

int outlineLineTo(const FT_Vector *pt, void *data) {
  GlyphOutlineState *s = static_cast<GlyphOutlineState *>(data);
  return guarded(s, [&] {
    SplashVectorPath::addLine(s->path, scaled(s, pt->x), scaled(s, pt->y));
    s->needClose = 1;
  });
}

int outlineConicTo(const FT_Vector *ctrl, const FT_Vector *pt, void *data) {
  GlyphOutlineState *s = static_cast<GlyphOutlineState *>(data);
  double x0, y0;
  if (!SplashVectorPath::getCurrentPoint(s->path, &x0, &y0)) return 0;
  double xc = scaled(s, ctrl->x), yc = scaled(s, ctrl->y);
  double x3 = scaled(s, pt->x), y3 = scaled(s, pt->y);
  // The quadratic raised to a cubic: control points two thirds of the way
  // from each end towards the conic's control point.
  const double third = 0.3333333333333333;
  return guarded(s, [&] {
    SplashVectorPath::addCubic(s->path, (x0 + 2 * xc) * third, (y0 + 2 * yc) * third,
                               (2 * xc + x3) * third, (2 * yc + y3) * third, x3, y3);
    s->needClose = 1;
  });
}

int outlineCubicTo(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *pt, void *data) {
  GlyphOutlineState *s = static_cast<GlyphOutlineState *>(data);
  return guarded(s, [&] {
    SplashVectorPath::addCubic(s->path, scaled(s, c1->x), scaled(s, c1->y), scaled(s, c2->x),
                               scaled(s, c2->y), scaled(s, pt->x), scaled(s, pt->y));
    s->needClose = 1;
  });
}

}  // namespace

SplashFTFont::SplashFTFont(SplashFTFontFile *fontFile, const double *g, const double *t)
    : SplashFont(fontFile, g, t, fontFile->getEngine()->isAntialiased()),
      sizeObj_(nullptr),
      glyphTransform_{0x10000, 0, 0, 0x10000},
      textTransform_{0x10000, 0, 0, 0x10000},
      textScale_(0),
      usable_(false) {
  FT_Face f = fontFile->getFace();
  if (FT_New_Size(f, &sizeObj_)) {
    sizeObj_ = nullptr;
    return;
  }
  FT_Activate_Size(sizeObj_);
  double s = std::sqrt(g[2] * g[2] + g[3] * g[3]);
  if (!std::isfinite(s)) return;
  // Below one pixel the size object holds 1 and the transform the rest, so
  // that the product stays the glyph matrix.
  if (s < 1) s = 1;
  if (s > 0xFFFF) return;  // past FreeType's largest pixel size
  int pixels = splashSatInt(s);
  if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixels))) return;
  // The transforms divide by the pixel size FreeType was given, not by the
  // exact size: the two together must give the glyph matrix, or a 9.9-pixel
  // font would come out at 9 pixels.
  const double ps = pixels;
  textScale_ = std::sqrt(t[2] * t[2] + t[3] * t[3]) / ps;
  if (!std::isfinite(textScale_)) textScale_ = 0;

  // Faces whose box is given in 16.16 units betray themselves by huge values.
  double div = f->bbox.xMax > 20000 ? 65536 : 1;
  double unit = div * (f->units_per_EM ? f->units_per_EM : 1000);
  double corners[4][2] = {{static_cast<double>(f->bbox.xMin), static_cast<double>(f->bbox.yMin)},
                          {static_cast<double>(f->bbox.xMin), static_cast<double>(f->bbox.yMax)},
                          {static_cast<double>(f->bbox.xMax), static_cast<double>(f->bbox.yMin)},
                          {static_cast<double>(f->bbox.xMax), static_cast<double>(f->bbox.yMax)}};
  for (int i = 0; i < 4; ++i) {
    double X = corners[i][0], Y = corners[i][1];
    int x = splashSatInt((g[0] * X + g[2] * Y) / unit);
    int y = splashSatInt((g[1] * X + g[3] * Y) / unit);
    if (i == 0) {
      xMin_ = xMax_ = x;
      yMin_ = yMax_ = y;
    } else {
      if (x < xMin_)
        xMin_ = x;
      else if (x > xMax_)
        xMax_ = x;
      if (y < yMin_)
        yMin_ = y;
      else if (y > yMax_)
        yMax_ = y;
    }
  }
  if (xMax_ == xMin_) {
    xMin_ = 0;
    xMax_ = splashSatInt(s);
  }
  if (yMax_ == yMin_) {
    yMin_ = 0;
    yMax_ = splashSatInt(1.2 * s);
  }

  glyphTransform_.xx = toFixed(g[0] / ps);
  glyphTransform_.yx = toFixed(g[1] / ps);
  glyphTransform_.xy = toFixed(g[2] / ps);
  glyphTransform_.yy = toFixed(g[3] / ps);
  if (textScale_ > 0) {
    double d = textScale_ * ps;
    textTransform_.xx = toFixed(t[0] / d);
    textTransform_.yx = toFixed(t[1] / d);
    textTransform_.xy = toFixed(t[2] / d);
    textTransform_.yy = toFixed(t[3] / d);
  }
  usable_ = true;
}

SplashFTFont::~SplashFTFont() {
  // Each scaled font holds its own size on the shared face; without this the
  // face would collect one per evicted font.
  if (sizeObj_) FT_Done_Size(sizeObj_);
}

FT_Face SplashFTFont::face() const {
  return static_cast<SplashFTFontFile *>(fontFile_.get())->getFace();
}

bool SplashFTFont::lookupGlyph(int32_t code, int32_t xFrac, int32_t, RenderedGlyph *glyph) {
  return SplashFont::lookupGlyph(code, xFrac, 0, glyph);
}

bool SplashFTFont::renderGlyph(int32_t code, int32_t xFrac, int32_t, RenderedGlyph *glyph) {
  int stored = store_.find(code, xFrac, 0, glyph);
  if (stored >= 0) return stored == 1;
  if (!renderWithFreeType(code, xFrac, glyph)) {
    store_.addFailure(code, xFrac, 0);
    return false;
  }
  store_.add(code, xFrac, 0, glyph);
  return true;
}

bool SplashFTFont::renderWithFreeType(int32_t code, int32_t xFrac, RenderedGlyph *glyph) {
  if (!usable_) return false;
  SplashFTFontFile *ff = static_cast<SplashFTFontFile *>(fontFile_.get());
  FT_Face f = face();
  FT_Activate_Size(sizeObj_);
  FT_Vector offset = {static_cast<FT_Pos>(xFrac * 0.25 * 64), 0};
  FT_Set_Transform(f, &glyphTransform_, &offset);
  uint32_t gid = ff->glyphIndex(code);
  if (ff->isTrueType() && gid == 0) return false;
  FT_Int32 flags = antialias_ ? (FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) : FT_LOAD_DEFAULT;
  if (FT_Load_Glyph(f, gid, flags)) return false;
  FT_GlyphSlot slot = f->glyph;
  // A glyph of millions of pixels (a huge size under a skewed matrix) is
  // refused before FreeType allocates its bitmap.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    double bw = (static_cast<double>(box.xMax) - box.xMin) / 64 + 2,
           bh = (static_cast<double>(box.yMax) - box.yMin) / 64 + 2;
    if (bw * bh > maxGlyphPixels) return false;
  }
  if (FT_Render_Glyph(slot, antialias_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) return false;

  // Only the two formats the rasteriser draws are taken: 8-bit coverage for
  // anti-aliased fonts, 1 bit per pixel otherwise (a face may still hand out
  // colour or 2-bit strikes).
  const FT_Bitmap &bm = slot->bitmap;
  unsigned char expected = antialias_ ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
  if (bm.pixel_mode != expected) return false;
  if (bm.width > 0x7fff || bm.rows > 0x7fff) return false;
  int32_t w = static_cast<int32_t>(bm.width), h = static_cast<int32_t>(bm.rows);
  int64_t rowSize = antialias_ ? w : (w + 7) >> 3;
  int64_t pitch = bm.pitch < 0 ? -static_cast<int64_t>(bm.pitch) : bm.pitch;
  if (h > 0 && rowSize > 0 && (!bm.buffer || pitch < rowSize)) return false;

  glyph->x = -slot->bitmap_left;
  glyph->y = slot->bitmap_top;
  glyph->w = w;
  glyph->h = h;
  glyph->antialiased = antialias_;
  glyph->data = static_cast<uint8_t *>(gAllocArray(rowSize * h > 0 ? rowSize * h : 1, 1));
  glyph->freeData = 1;
  // A negative pitch stores the rows bottom-up: the top row is the last one.
  // An empty bitmap may have no buffer at all: nothing to copy then.
  if (rowSize <= 0 || h <= 0 || !bm.buffer) return true;
  const unsigned char *src = bm.pitch < 0 ? bm.buffer + (h - 1) * pitch : bm.buffer;
  for (int32_t y = 0; y < h; ++y) {
    memcpy(glyph->data + y * rowSize, src, rowSize);
    src += bm.pitch;
  }
  return true;
}

SplashVectorPath *SplashFTFont::glyphOutline(int32_t code) {
  if (!usable_) return nullptr;
  SplashFTFontFile *ff = static_cast<SplashFTFontFile *>(fontFile_.get());
  FT_Face f = face();
  FT_Activate_Size(sizeObj_);
  FT_Set_Transform(f, &textTransform_, nullptr);
  uint32_t gid = ff->glyphIndex(code);
  if (ff->isTrueType() && gid == 0) return nullptr;
  if (FT_Load_Glyph(f, gid, FT_LOAD_NO_BITMAP)) return nullptr;
  FT_Glyph g;
  if (FT_Get_Glyph(f->glyph, &g)) return nullptr;
  if (g->format != FT_GLYPH_FORMAT_OUTLINE) {
    FT_Done_Glyph(g);
    return nullptr;
  }
  static const FT_Outline_Funcs funcs = {
      outlineMoveTo, outlineLineTo, outlineConicTo, outlineCubicTo, 0, 0};
  std::unique_ptr<SplashVectorPath, DestroyWith<SplashVectorPath::destroy>> path(
      SplashVectorPath::create());
  if (!path) {
    FT_Done_Glyph(g);
    throw GMemException();
  }
  GlyphOutlineState state = {path.get(), textScale_, 0, false};
  FT_Outline_Decompose(&(reinterpret_cast<FT_OutlineGlyph>(g))->outline, &funcs, &state);
  FT_Done_Glyph(g);
  if (state.failed) throw GMemException();
  if (state.needClose) SplashVectorPath::closeSubpath(path.get());
  return path.release();
}

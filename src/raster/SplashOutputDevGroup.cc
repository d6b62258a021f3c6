// Transparency on the page rendering device: each group is drawn into a
// bitmap of its own that covers the group's box, then composited onto the
// parent or turned into a soft mask of the parent's drawing state; blend
// modes select the rasteriser's blend function.
#include <cmath>
#include <cstring>
#include <memory>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/GraphicsState.h"
#include "raster/SplashBlendFunctions.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

// Modes 1 to 15 index the blend table; 0 and any value outside the table select no blend function.
void SplashOutputDev::updateBlendMode(GraphicsState *state) {
  int mode = state->blendMode;
  SplashRasterizer::setBlendFunction(
      rasterizer_, mode > 0 && mode < 16 ? SplashBlendFunctionTable[mode] : nullptr);
}

// Maps the group's box to device space, clips it to the current bitmap and redirects drawing to a
// new bitmap of that size. The matrix is shifted so that the content lands at the new origin.
// endTransparencyGroup must follow, then paintTransparencyGroup or setSoftMask, which consume the
// frame pushed here.
void SplashOutputDev::beginTransparencyGroup(GraphicsState *state, const double *bbox,
                                             GfxColorSpace *blendingColorSpace, bool isolated, bool,
                                             bool) {
  double xs[4], ys[4];
  // All four corners are needed: under rotation or skew any of them can give an extreme of the
  // device box.
  state->transform(bbox[0], bbox[1], &xs[0], &ys[0]);
  state->transform(bbox[0], bbox[3], &xs[1], &ys[1]);
  state->transform(bbox[2], bbox[1], &xs[2], &ys[2]);
  state->transform(bbox[2], bbox[3], &xs[3], &ys[3]);
  double xMin = xs[0], xMax = xs[0], yMin = ys[0], yMax = ys[0];
  for (int i = 1; i < 4; ++i) {
    xMin = std::fmin(xMin, xs[i]);
    xMax = std::fmax(xMax, xs[i]);
    yMin = std::fmin(yMin, ys[i]);
    yMax = std::fmax(yMax, ys[i]);
  }
  int bw = bitmap_->width, bh = bitmap_->height;
  int tx = splashFloor(xMin);
  tx = tx < 0 ? 0 : tx > bw ? bw : tx;
  int ty = splashFloor(yMin);
  ty = ty < 0 ? 0 : ty > bh ? bh : ty;
  // For xMin 10.3 and xMax 20.2, tx is 10 and w is 21 - 10 + 1 = 12; in a bitmap 15 wide it is
  // then cut to 5. The sum is 64-bit because xMax may saturate at the largest int, where adding 1
  // would overflow.
  int64_t w = static_cast<int64_t>(splashSatInt(std::ceil(xMax))) - tx + 1;
  if (tx + w > bw) w = bw - tx;
  // A box wholly outside the bitmap gives zero or a negative width, but the group still needs a
  // bitmap to draw into.
  if (w < 1) w = 1;
  int64_t h = static_cast<int64_t>(splashSatInt(std::ceil(yMax))) - ty + 1;
  if (ty + h > bh) h = bh - ty;
  if (h < 1) h = 1;

  SplashGroupFrame *frame = new SplashGroupFrame();
  frame->tx = tx;
  frame->ty = ty;
  frame->blendingColorSpace = blendingColorSpace;
  frame->isolated = isolated;
  frame->origBitmap = bitmap_;
  // The other group methods compare rasterizer_ with this pointer: different means that the group
  // is still being drawn, equal means that it has ended and waits to be painted or made a mask.
  frame->origRasterizer = rasterizer_;
  frame->next = groupStack_;
  groupStack_ = frame;

  // A group whose bitmap size cannot be represented draws into a single
  // pixel.
  const int32_t groupWidth = static_cast<int32_t>(w), groupHeight = static_cast<int32_t>(h);
  const bool fits = SplashRasterBitmap::fits(groupWidth, groupHeight, bitmapRowPad_, colorMode_);
  std::unique_ptr<SplashRasterBitmap, DestroyWith<SplashRasterBitmap::destroy>> held(
      SplashRasterBitmap::create(fits ? groupWidth : 1, fits ? groupHeight : 1, bitmapRowPad_,
                                 colorMode_, true, bitmapTopDown_));
  // Uses the parent's halftone screen, so no separate screen parameters are passed. The bitmap
  // stays in its holder until this succeeds, so a failure here frees it.
  SplashRasterizer *groupRasterizer = SplashRasterizer::create(
      held.get(), vectorAntialias_, SplashRasterizer::getScreen(rasterizer_), nullptr);
  SplashRasterBitmap *groupBitmap = held.release();
  bitmap_ = groupBitmap;
  rasterizer_ = groupRasterizer;
  if (isolated) {
    SplashColor erase = {0, 0, 0};
    if (colorMode_ == splashModeRGB8 || colorMode_ == splashModeBGR8)
      erase[0] = erase[1] = erase[2] = 1;
    SplashRasterizer::eraseBitmap(rasterizer_, erase, 0);
  } else {
    // A non-isolated group starts from what the parent already shows beneath it, so its content
    // can blend with that backdrop.
    SplashRasterizer::copyRect(rasterizer_, frame->origBitmap, tx, ty, 0, 0, groupBitmap->width,
                               groupBitmap->height);
    SplashRasterizer::setInNonIsolatedGroup(rasterizer_, frame->origBitmap, tx, ty);
  }
  frame->groupBitmap = groupBitmap;

  // Moves the parent's pixel (tx, ty) to the group's (0, 0): with tx 10, a point at x = 15 is
  // drawn at x = 5. The state must change first, because updateMatrix reads the matrix from it.
  state->translateMatrix(-tx, -ty);
  updateMatrix(state, 1, 0, 0, 1, -tx, -ty);
  // The group's content starts from the current drawing parameters.
  updateAll(state);
}

// Returns drawing to the parent and undoes the matrix shift. The frame stays on the stack with its
// finished bitmap. Does nothing when no group is open or the innermost has already ended.
void SplashOutputDev::endTransparencyGroup(GraphicsState *state) {
  SplashGroupFrame *frame = groupStack_;
  if (!frame || rasterizer_ == frame->origRasterizer) return;
  SplashRasterizer::destroy(rasterizer_);
  rasterizer_ = frame->origRasterizer;
  bitmap_ = frame->origBitmap;
  state->translateMatrix(frame->tx, frame->ty);
  updateMatrix(state, 1, 0, 0, 1, frame->tx, frame->ty);
  needFontUpdate_ = 1;
}

// The stack must not be empty, and drawing must already have left the group's bitmap, since it is
// freed here.
void SplashOutputDev::popGroupFrame() {
  SplashGroupFrame *frame = groupStack_;
  groupStack_ = frame->next;
  SplashRasterBitmap::destroy(frame->groupBitmap);
  delete frame;
}

// Composites the finished group at the position kept in its frame, so the box argument is not
// needed, then frees it. The guard rejects a group that endTransparencyGroup has not closed.
void SplashOutputDev::paintTransparencyGroup(GraphicsState *, const double *) {
  SplashGroupFrame *frame = groupStack_;
  if (!frame || rasterizer_ != frame->origRasterizer) return;
  SplashRasterBitmap *groupBitmap = frame->groupBitmap;
  SplashRasterizer::blendBitmap(rasterizer_, groupBitmap, 0, 0, frame->tx, frame->ty,
                                groupBitmap->width, groupBitmap->height, false, !frame->isolated);
  popGroupFrame();
}

// Turns the finished group into an 8-bit mask aligned with the parent's bitmap, taking either its
// alpha or its luminosity and then applying the optional transfer function. The group is consumed
// on every path past the guard.
void SplashOutputDev::setSoftMask(GraphicsState *, const double *, bool alpha,
                                  Function *transferFunc, const GfxFixedColor *backdrop) {
  SplashGroupFrame *frame = groupStack_;
  if (!frame || rasterizer_ != frame->origRasterizer) return;
  SplashRasterBitmap *groupBitmap = frame->groupBitmap;

  // A luminosity mask sees the group flattened onto its backdrop colour.
  if (!alpha && colorMode_ != splashModeMono1 && frame->blendingColorSpace && backdrop) {
    // Flattens the group's own bitmap in place. The temporary rasteriser is destroyed at the end
    // of this block, before popGroupFrame frees that bitmap.
    std::unique_ptr<SplashRasterizer, DestroyWith<SplashRasterizer::destroy>> flat(
        SplashRasterizer::create(groupBitmap, vectorAntialias_,
                                 SplashRasterizer::getScreen(frame->origRasterizer), nullptr));
    SplashColor colour = {0, 0, 0};
    if (colorMode_ == splashModeMono8) {
      int gray = 0;
      frame->blendingColorSpace->toGray(backdrop, &gray);
      colour[0] = colorToByte(gray);
    } else {
      GfxFixedRGB rgb = {0, 0, 0};
      frame->blendingColorSpace->toRGB(backdrop, &rgb);
      colour[0] = colorToByte(rgb.r);
      colour[1] = colorToByte(rgb.g);
      colour[2] = colorToByte(rgb.b);
    }
    SplashRasterizer::blendOverBackground(flat.get(), colour);
  }

  // One pixel wider and taller than the parent, so that a group at its
  // right or bottom edge still lies inside.
  if (!SplashRasterBitmap::fits(bitmap_->width + 1, bitmap_->height + 1, 1, splashModeMono8)) {
    // The group is dropped all the same, to keep the stack balanced; the soft mask in force before
    // stays unchanged.
    popGroupFrame();
    return;
  }
  SplashRasterBitmap *mask = SplashRasterBitmap::create(bitmap_->width + 1, bitmap_->height + 1, 1,
                                                        splashModeMono8, false, true);
  // Pixels that the group's box does not cover keep this 0.
  memset(mask->data, 0, static_cast<size_t>(mask->rowSize) * mask->height);
  bool rgb = colorMode_ == splashModeRGB8 || colorMode_ == splashModeBGR8;
  int w = groupBitmap->width, h = groupBitmap->height;
  if (frame->tx + w > mask->width) w = mask->width - frame->tx;
  if (frame->ty + h > mask->height) h = mask->height - frame->ty;
  // Without a transfer function the byte depends on the source byte(s)
  // only; grey and alpha values go through a table.
  uint8_t table[256];
  bool tableDone = false;
  for (int y = 0; y < h; ++y) {
    uint8_t *dest = mask->row(frame->ty + y) + frame->tx;
    const uint8_t *alphaRow = groupBitmap->alpha + static_cast<intptr_t>(y) * groupBitmap->width;
    for (int x = 0; x < w; ++x) {
      double lum;
      // Stays -1 for RGB luminosity, which depends on three bytes and so cannot use the 256-entry
      // table.
      int key = -1;
      if (alpha) {
        // An alpha mask takes the group's alpha.
        key = alphaRow[x];
        lum = key / 255.0;
      } else {
        SplashColor c = {0, 0, 0};
        SplashRasterBitmap::readPixel(groupBitmap, x, y, c);
        if (rgb) {
          // The weights are 0.11, 0.59 and 0.3, each divided by 255, so that three bytes of 255
          // give 1.0. Bytes 0, 255, 0 give 0.59, a mask value of about 150.
          lum = c[2] * 0.00043137254901960784 + c[1] * 0.002313725490196078 +
                c[0] * 0.001176470588235294;
        } else {
          key = c[0];
          lum = key / 255.0;
        }
      }
      if (key >= 0 && tableDone) {
        dest[x] = table[key];
        continue;
      }
      if (key >= 0 && !tableDone) {
        // Filled at the first pixel that has a key, so the transfer function runs 256 times for
        // the whole group instead of once per pixel.
        for (int i = 0; i < 256; ++i) {
          double v = i / 255.0;
          if (transferFunc) {
            double out = 0;
            transferFunc->transform(&v, &out);
            v = out;
          }
          table[i] = splashRoundByte(v * 255);
        }
        tableDone = true;
        dest[x] = table[key];
        continue;
      }
      if (transferFunc) {
        double out = 0;
        transferFunc->transform(&lum, &out);
        lum = out;
      }
      // Out-of-range transfer outputs clamp instead of wrapping.
      dest[x] = splashRoundByte(lum * 255);
    }
  }
  // The mask goes to the parent's rasteriser, which endTransparencyGroup made current again.
  SplashRasterizer::setSoftMask(rasterizer_, mask);
  popGroupFrame();
}

void SplashOutputDev::clearSoftMask(GraphicsState *) {
  SplashRasterizer::setSoftMask(rasterizer_, nullptr);
}

// Unwinds from the innermost group outwards. With two nested groups open, the first turn destroys
// the inner rasteriser and returns to the outer group, and the second returns to the page. A group
// that has ended but was not consumed only has its frame and bitmap freed. The graphics state's
// matrix is not shifted back.
void SplashOutputDev::dropGroups() {
  while (groupStack_) {
    if (rasterizer_ != groupStack_->origRasterizer) {
      SplashRasterizer::destroy(rasterizer_);
      rasterizer_ = groupStack_->origRasterizer;
      bitmap_ = groupStack_->origBitmap;
    }
    popGroupFrame();
  }
}

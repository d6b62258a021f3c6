// The sixteen PDF blend modes as rasteriser blend functions, indexed by the
// graphics state's blend mode number (Normal has none: plain compositing),
// and the integer hue/saturation/value conversions the non-separable modes
// use.  Colours are in red, green, blue order; grey modes use component 0.
#pragma once

#include "raster/SplashTypes.h"

extern const SplashBlendFunction SplashBlendFunctionTable[16];

void blendMultiply(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                   SplashPixelMode mode);
void blendScreen(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                 SplashPixelMode mode);
void blendOverlay(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                  SplashPixelMode mode);
void blendDarken(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                 SplashPixelMode mode);
void blendLighten(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                  SplashPixelMode mode);
void blendColorDodge(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                     SplashPixelMode mode);
void blendColorBurn(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                    SplashPixelMode mode);
void blendHardLight(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                    SplashPixelMode mode);
void blendSoftLight(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                    SplashPixelMode mode);
void blendDifference(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                     SplashPixelMode mode);
void blendExclusion(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                    SplashPixelMode mode);
void blendHue(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
              SplashPixelMode mode);
void blendSaturation(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                     SplashPixelMode mode);
void blendColor(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                SplashPixelMode mode);
void blendLuminosity(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                     SplashPixelMode mode);

// Hue 0..359, saturation and value 0..255.
void rgbToHsv(int r, int g, int b, int *h, int *s, int *v);
void hsvToRgb(int h, int s, int v, int *r, int *g, int *b);

// Halftone screens: the threshold matrix that decides, for mono 1-bit output,
// whether a pixel of a given grey value is white or black.  A screen is built
// once per drawing state from its parameters and copied with the state.
#pragma once

#include <cstdint>

struct SplashHalftoneParams {
  int32_t type;  // 0 dispersed, 1 clustered, 2 stochastic clustered
  int32_t size;
  int32_t dotRadius;
  double gamma;
  double blackThreshold;  // 0..1
  double whiteThreshold;  // 0..1

  static SplashHalftoneParams defaults() { return {0, 2, 2, 1.0, 0.0, 1.0}; }
};

struct SplashHalftoneScreen {
  uint8_t *matrix;  // size x size, row-major
  int32_t size;
  uint8_t minValue;
  uint8_t maxValue;

  // Sizes are taken into 2..256 whatever the parameters ask for.
  static SplashHalftoneScreen *create(const SplashHalftoneParams *params);
  static SplashHalftoneScreen *copy(const SplashHalftoneScreen *screen);
  static int destroy(SplashHalftoneScreen *screen);

  // 1 when a pixel of grey value `value` at (x, y) is white.
  static int test(const SplashHalftoneScreen *screen, int32_t x, int32_t y, uint8_t value) {
    if (value < screen->minValue) return 0;
    if (value >= screen->maxValue) return 1;
    int s = screen->size;
    int xx = x % s, yy = y % s;
    if (xx < 0) xx = -xx;
    if (yy < 0) yy = -yy;
    return value >= screen->matrix[yy * s + xx] ? 1 : 0;
  }
};

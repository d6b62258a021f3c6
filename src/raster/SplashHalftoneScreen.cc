#include "raster/SplashHalftoneScreen.h"

#include <memory>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "raster/SplashTypes.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {

const int kMinScreenSize = 2;
const int kMaxScreenSize = 256;

int clampSize(int v) {
  return v < kMinScreenSize ? kMinScreenSize : v > kMaxScreenSize ? kMaxScreenSize : v;
}

// Dispersed dots: a recursive Bayer-style ordering of the cells.
void fillDispersed(uint8_t *m, int size, int i, int j, int val, int delta, int offset) {
  if (delta == 0) {
    m[i * size + j] = static_cast<uint8_t>(1 + (254 * (val - 1)) / (size * size - 1));
    return;
  }
  fillDispersed(m, size, i, j, val, delta / 2, 4 * offset);
  fillDispersed(m, size, (i + delta) % size, (j + delta) % size, val + offset, delta / 2,
                4 * offset);
  fillDispersed(m, size, (i + delta) % size, j, val + 2 * offset, delta / 2, 4 * offset);
  fillDispersed(m, size, (i + 2 * delta) % size, (j + delta) % size, val + 3 * offset, delta / 2,
                4 * offset);
}

void buildDispersed(uint8_t *m, int size) {
  fillDispersed(m, size, size / 2, size / 2, 1, size / 2, 1);
}

// Clustered dots: the left half of the cells is ordered by distance from the
// nearest dot corner, farthest first, and each cell's partner in the right
// half gets the next value.  The cells are ordered by one stable sort, which
// picks them in the same order as repeatedly taking the farthest empty cell
// (first in row-major order on ties).
void buildClustered(uint8_t *m, int size) {
  int h = size / 2;
  std::vector<double> dist(size * h);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < h; ++x) {
      double u = x + 0.5, v, cx, cy;
      if (y < h) {
        v = y + 0.5;
        if (x + y < h - 1) {
          cx = 0;
          cy = 0;
        } else {
          cx = h;
          cy = h;
        }
      } else {
        int yl = y - h;
        v = yl + 0.5;
        if (x < yl) {
          cx = 0;
          cy = h;
        } else {
          cx = h;
          cy = 0;
        }
      }
      dist[y * h + x] = (u - cx) * (u - cx) + (v - cy) * (v - cy);
    }
  }
  std::vector<int> order(size * h);
  for (int i = 0; i < size * h; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return dist[a] > dist[b]; });
  int denom = 2 * size * h - 1;
  for (int i = 0; i < size * h; ++i) {
    int y = order[i] / h, x = order[i] % h;
    m[y * size + x] = static_cast<uint8_t>(1 + (254 * (2 * i)) / denom);
    int py = y < h ? y + h : y - h;
    m[py * size + x + h] = static_cast<uint8_t>(1 + (254 * (2 * i + 1)) / denom);
  }
}

// The C runtime's generator as the screens have always used it, so that a
// stochastic screen is the same on every platform.
struct ScreenRandom {
  uint32_t state;
  int next() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7fff;
  }
};

// Stochastic clustered dots: dot centres at shuffled positions, each cell
// assigned to its nearest centre on the torus, and each dot's cells valued
// from its centre outwards.
void buildStochastic(uint8_t *m, int size, int radius) {
  int n = size * size;
  std::vector<int> cells(n);
  for (int i = 0; i < n; ++i) cells[i] = i;
  ScreenRandom rnd{123};
  for (int i = 0; i < n; ++i) {
    int j = i + static_cast<int>(static_cast<double>(n - i) * rnd.next() / 32768.0);
    if (j >= n) j = n - 1;
    std::swap(cells[i], cells[j]);
  }
  std::vector<uint8_t> covered(n, 0);
  std::vector<int> dotX, dotY;
  dotX.reserve(32);
  dotY.reserve(32);
  std::vector<int> dotAt(n, -1);
  int r2 = radius * radius;
  for (int c : cells) {
    if (covered[c]) continue;
    int x = c % size, y = c / size;
    dotAt[c] = static_cast<int>(dotX.size());
    dotX.push_back(x);
    dotY.push_back(y);
    for (int yy = 0; yy <= radius; ++yy) {
      for (int xx = 0; xx <= radius; ++xx) {
        if (xx * yy > r2) continue;
        int xs[2] = {x + xx, x - xx}, ys[2] = {y + yy, y - yy};
        for (int a = 0; a < 2; ++a)
          for (int b = 0; b < 2; ++b) {
            int cx = ((xs[a] % size) + size) % size, cy = ((ys[b] % size) + size) % size;
            covered[cy * size + cx] = 1;
          }
      }
    }
  }
  auto torusDist = [size](int x0, int y0, int x1, int y1) {
    int dx = std::abs(x0 - x1), dy = std::abs(y0 - y1);
    dx = std::min(dx, size - dx);
    dy = std::min(dy, size - dy);
    return dx * dx + dy * dy;
  };
  // Every cell lies within radius on each axis of the dot that covered it,
  // so the nearest dot lies within a window of sqrt(2) * radius; search that
  // window when it is smaller than the list of dots.
  int nDots = static_cast<int>(dotX.size());
  int reach = static_cast<int>(std::ceil(std::sqrt(2.0) * radius));
  bool windowed = 2 * reach + 1 < size && (2 * reach + 1) * (2 * reach + 1) < nDots;
  std::vector<int> owner(n), ownerDist(n);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int best = -1, bestD = 0;
      if (windowed) {
        for (int dy = -reach; dy <= reach; ++dy)
          for (int dx = -reach; dx <= reach; ++dx) {
            int cx = ((x + dx) % size + size) % size, cy = ((y + dy) % size + size) % size;
            int d = dotAt[cy * size + cx];
            if (d < 0) continue;
            int dd = dx * dx + dy * dy;
            if (best < 0 || dd < bestD || (dd == bestD && d < best)) {
              best = d;
              bestD = dd;
            }
          }
      }
      if (best < 0) {
        for (int d = 0; d < nDots; ++d) {
          int dd = torusDist(x, y, dotX[d], dotY[d]);
          if (best < 0 || dd < bestD) {
            best = d;
            bestD = dd;
          }
        }
      }
      owner[y * size + x] = best;
      ownerDist[y * size + x] = bestD;
    }
  }
  std::vector<std::vector<int>> regions(nDots);
  for (int c = 0; c < n; ++c) regions[owner[c]].push_back(c);
  for (auto &region : regions) {
    std::stable_sort(region.begin(), region.end(),
                     [&](int a, int b) { return ownerDist[a] < ownerDist[b]; });
    int cnt = static_cast<int>(region.size());
    for (int j = 0; j < cnt; ++j) {
      // A region of one cell (a dot radius of 0) is a dot of full value.
      m[region[j]] = cnt == 1 ? 255 : static_cast<uint8_t>(255 - (254 * j) / (cnt - 1));
    }
  }
}

}  // namespace

SplashHalftoneScreen *SplashHalftoneScreen::create(const SplashHalftoneParams *params) {
  SplashHalftoneParams p = params ? *params : SplashHalftoneParams::defaults();
  // Held until it is complete: a failed allocation destroys it.
  std::unique_ptr<SplashHalftoneScreen, DestroyWith<destroy>> held(
      splashNewRecord<SplashHalftoneScreen>());
  SplashHalftoneScreen *screen = held.get();
  screen->matrix = nullptr;
  int size;
  switch (p.type) {
    case 1:
      size = clampSize(p.size) & ~1;
      break;
    case 2: {
      int radius = p.dotRadius < 0 ? 0 : std::min(p.dotRadius, kMaxScreenSize);
      size = clampSize(std::max(p.size, 2 * radius));
      break;
    }
    default: {
      int req = clampSize(p.size);
      for (size = 1; size < req; size <<= 1) {
      }
      break;
    }
  }
  screen->size = size;
  screen->matrix = static_cast<uint8_t *>(gAllocArray(size, size));
  switch (p.type) {
    case 1:
      buildClustered(screen->matrix, size);
      break;
    case 2:
      buildStochastic(screen->matrix, size, p.dotRadius < 0 ? 0 : std::min(p.dotRadius, size));
      break;
    default:
      buildDispersed(screen->matrix, size);
      break;
  }
  uint8_t black = splashRoundByte(p.blackThreshold * 255.0);
  if (black == 0) black = 1;
  uint8_t white = splashRoundByte(p.whiteThreshold * 255.0);
  screen->minValue = 255;
  screen->maxValue = 0;
  for (int i = 0; i < size * size; ++i) {
    double g = std::pow(screen->matrix[i] / 255.0, p.gamma);
    uint8_t u = splashRoundByte(255.0 * g);
    if (u < black) u = black;
    if (u >= white) u = white;
    screen->matrix[i] = u;
    if (u < screen->minValue)
      screen->minValue = u;
    else if (u > screen->maxValue)
      screen->maxValue = u;
  }
  return held.release();
}

SplashHalftoneScreen *SplashHalftoneScreen::copy(const SplashHalftoneScreen *screen) {
  std::unique_ptr<SplashHalftoneScreen, DestroyWith<destroy>> c(
      splashNewRecord<SplashHalftoneScreen>());
  *c = *screen;
  c->matrix = nullptr;
  c->matrix = static_cast<uint8_t *>(gAllocArray(screen->size, screen->size));
  memcpy(c->matrix, screen->matrix, static_cast<size_t>(screen->size) * screen->size);
  return c.release();
}

int SplashHalftoneScreen::destroy(SplashHalftoneScreen *screen) {
  if (!screen) return 0;
  gFree(screen->matrix);
  delete screen;
  return 1;
}

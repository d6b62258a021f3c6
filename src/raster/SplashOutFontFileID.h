// The identity that the page device gives every font file it loads: the
// PDF font's reference, and the substitute-font row used for a non-embedded
// simple font (-1 when none).  Only the reference decides a match.
#pragma once

#include <cstdint>

#include "raster/SplashFontFile.h"

class SplashOutFontFileID : public SplashFontFileID {
 public:
  SplashOutFontFileID(int32_t numA, int32_t genA) : num(numA), gen(genA), substIdx(-1) {}

  bool matches(const SplashFontFileID *other) const override {
    const SplashOutFontFileID *o = static_cast<const SplashOutFontFileID *>(other);
    return o->num == num && o->gen == gen;
  }

  int32_t getNum() const { return num; }
  int32_t getGen() const { return gen; }
  int32_t getSubstIdx() const { return substIdx; }
  void setSubstIdx(int32_t idx) { substIdx = idx; }

 private:
  int32_t num;
  int32_t gen;
  int32_t substIdx;
};

// The identity that the page device gives every font file it loads: the
// PDF font's reference, and the substitute-font row used for a non-embedded
// simple font (-1 when none).  Only the reference decides a match.
#pragma once

#include <cstdint>

#include "raster/SplashFontFile.h"

class SplashOutFontFileID : public SplashFontFileID {
 public:
  // fallback: the face that draws the glyphs the font's own face lacks, a
  // file of its own beside that face's.
  SplashOutFontFileID(int32_t num, int32_t gen, bool fallback = false)
      : num_(num), gen_(gen), substIdx_(-1), fallback_(fallback) {}

  bool matches(const SplashFontFileID *other) const override {
    const SplashOutFontFileID *o = static_cast<const SplashOutFontFileID *>(other);
    return o->num_ == num_ && o->gen_ == gen_ && o->fallback_ == fallback_;
  }

  int32_t getNum() const { return num_; }
  int32_t getGen() const { return gen_; }
  int32_t getSubstIdx() const { return substIdx_; }
  void setSubstIdx(int32_t idx) { substIdx_ = idx; }

 private:
  int32_t num_;
  int32_t gen_;
  int32_t substIdx_;
  bool fallback_;
};

/*
 * Checks how tiling and shading patterns are parsed, copied and rejected. Each test builds a PDF
 * object, passes it to the parse helper and reads the result through the getters of the concrete
 * class. A tiling pattern must be a stream, while a shading pattern must be a plain dictionary.
 * Missing or malformed optional tiling entries fall back to defaults without failing the parse.
 */
#include "content/GfxPattern.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/GfxShading.h"
#include "content/GfxTestObjects.h"
#include "stream/Stream.h"

namespace {

// Takes ownership of the parsed pattern; a rejected object gives an empty pointer.
std::unique_ptr<GfxPattern> parse(PdfObject *obj) {
  return std::unique_ptr<GfxPattern>(GfxPattern::parse(obj));
}

// Checks the type before the downcast. The returned pointer is borrowed and is valid only while p
// holds the pattern.
GfxTilingPattern *tiling(const std::unique_ptr<GfxPattern> &p) {
  EXPECT_EQ(p->getType(), 1);
  return static_cast<GfxTilingPattern *>(p.get());
}

TEST(GfxPattern, TilingDefaults) {
  GfxTestObjects t;
  PdfObject *obj = t.stream("<< /PatternType 1 >>", "0 0 1 1 re f");
  auto p = parse(obj);
  ASSERT_TRUE(p);
  GfxTilingPattern *tp = tiling(p);
  EXPECT_EQ(tp->getPaintType(), 1);
  EXPECT_EQ(tp->getTilingType(), 1);
  EXPECT_EQ(tp->getXStep(), 1);
  EXPECT_EQ(tp->getYStep(), 1);
  EXPECT_EQ(tp->getBBox()[2], 1);
  EXPECT_EQ(tp->getMatrix()[0], 1);
  EXPECT_EQ(tp->getMatrix()[4], 0);
  EXPECT_FALSE(tp->getResourceDict());
  EXPECT_FALSE(tp->isDegenerate());
  ASSERT_TRUE(tp->getContentStream()->isStream());
  // The pattern refers to the same stream as the source object and does not read or duplicate its
  // content.
  EXPECT_EQ(tp->getContentStream()->getStream(), obj->getStream());
}

TEST(GfxPattern, TilingKeys) {
  GfxTestObjects t;
  auto p =
      parse(t.stream("<< /PatternType 1 /PaintType 2 /TilingType 3 /BBox [0 0 (abc) 10] "
                     "/XStep 4.5 /YStep -2 /Resources << /Font << >> >> "
                     "/Matrix [1 2 3 4 5] >>",
                     ""));
  ASSERT_TRUE(p);
  GfxTilingPattern *tp = tiling(p);
  EXPECT_EQ(tp->getPaintType(), 2);
  EXPECT_EQ(tp->getTilingType(), 3);
  EXPECT_EQ(tp->getBBox()[0], 0);
  // Box elements fall back one by one, so the valid 10 after the string is still used.
  EXPECT_EQ(tp->getBBox()[2], 1);  // not a number: the default stays
  EXPECT_EQ(tp->getBBox()[3], 10);
  EXPECT_EQ(tp->getXStep(), 4.5);
  EXPECT_EQ(tp->getYStep(), -2);
  ASSERT_TRUE(tp->getResourceDict());
  // Matrix, in contrast, is taken whole or not at all: element 1 is 0 from the identity, not the 2
  // given.
  EXPECT_EQ(tp->getMatrix()[1], 0);  // 5 elements: identity
  // A negative step is valid; only a step of zero makes the tiling degenerate.
  EXPECT_FALSE(tp->isDegenerate());

  std::unique_ptr<GfxPattern> copy(p->copy());
  p.reset();
  GfxTilingPattern *cp = tiling(copy);
  EXPECT_EQ(cp->getXStep(), 4.5);
  EXPECT_EQ(cp->getPaintType(), 2);
  ASSERT_TRUE(cp->getResourceDict());
  EXPECT_TRUE(cp->getContentStream()->isStream());
}

TEST(GfxPattern, DegenerateTiling) {
  // A zero step or a box without area still parses. Callers have to ask isDegenerate, and the
  // answer must survive copying. The last box is 2 wide but 3 - 3 = 0 high.
  const char *dicts[] = {
      "/XStep 0",
      "/YStep 0.0",
      "/BBox [0 0 0 10]",
      "/BBox [5 3 7 3]",
  };
  for (const char *d : dicts) {
    SCOPED_TRACE(d);
    GfxTestObjects t;
    auto p = parse(t.stream(std::string("<< /PatternType 1 ") + d + " >>", ""));
    ASSERT_TRUE(p);
    EXPECT_TRUE(tiling(p)->isDegenerate());
    std::unique_ptr<GfxPattern> copy(p->copy());
    EXPECT_TRUE(tiling(copy)->isDegenerate());
  }
}

TEST(GfxPattern, Shading) {
  GfxTestObjects t;
  auto p =
      parse(t.obj("<< /PatternType 2 /Matrix [2 0 0 2 10 20] /Shading << /ShadingType 2 "
                  "/ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function /Identity >> >>"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->getType(), 2);
  auto *sp = static_cast<GfxShadingPattern *>(p.get());
  // Elements 4 and 5 hold the translation, here 10 and 20.
  EXPECT_EQ(sp->getMatrix()[5], 20);
  ASSERT_TRUE(sp->getShading());
  EXPECT_EQ(sp->getShading()->getType(), 2);

  std::unique_ptr<GfxPattern> copy(p->copy());
  // The copy must own its shading, since the original and its shading are gone when the checks
  // below run.
  p.reset();
  auto *cp = static_cast<GfxShadingPattern *>(copy.get());
  EXPECT_EQ(cp->getMatrix()[0], 2);
  EXPECT_EQ(cp->getShading()->getType(), 2);
}

// Covers a wrong container, a missing or unknown PatternType, and a shading pattern without a
// usable Shading. The last case wraps a shading like the one accepted above in a stream, which is
// refused for type 2.
TEST(GfxPattern, Rejected) {
  GfxTestObjects t;
  EXPECT_FALSE(parse(t.obj("<< /PatternType 1 >>")));  // tiling needs a stream
  EXPECT_FALSE(parse(t.obj("<< /PatternType 1.0 >>")));
  EXPECT_FALSE(parse(t.obj("<< /PatternType 3 >>")));
  EXPECT_FALSE(parse(t.obj("<< >>")));
  EXPECT_FALSE(parse(t.obj("[/PatternType 1]")));
  EXPECT_FALSE(parse(t.obj("<< /PatternType 2 >>")));
  // Mesh shadings need a stream.
  EXPECT_FALSE(
      parse(t.obj("<< /PatternType 2 /Shading << /ShadingType 4 /ColorSpace /DeviceRGB "
                  "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                  "/Decode [0 1 0 1 0 1 0 1 0 1] >> >>")));
  EXPECT_FALSE(
      parse(t.stream("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace "
                     "/DeviceRGB /Coords [0 0 1 0] /Function /Identity >> >>",
                     "")));
}

}  // namespace

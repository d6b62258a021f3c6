/*
 * Covers what a device inherits when it supplies just the three pure queries: the default answers,
 * the matrix pair between user and device space, and how far the image calls move the data stream.
 * These tests call the bare device directly with null state and references, so the results come
 * from the base class alone. The order of a full state update is checked on a recording device
 * instead, because it needs a log of the calls.
 */
#include "content/OutputDev.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "content/GfxColorSpace.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "pdf/PdfObject.h"
#include "stream/MemStream.h"
#include "support/RecordingOutputDev.h"

namespace {

// Overrides nothing but the pure queries.
class BareOutputDev : public OutputDev {
 public:
  bool isUpsideDown() override { return true; }
  bool wantsDrawChar() override { return true; }
  bool wantsType3Interpretation() override { return false; }
};

// Keeps the text and a stream over it together. data is declared before str, so the stream is
// built on the member's own buffer and not on the moved-from argument. The struct deletes str, so
// it must not be copied.
struct Bytes {
  std::string data;
  Stream *str;
  explicit Bytes(std::string d) : data(std::move(d)) {
    PdfObject none;
    none.initNull();
    str = new MemStream(data.data(), 0, static_cast<uint32_t>(data.size()), &none);
  }
  ~Bytes() { delete str; }
  int position() { return static_cast<int>(str->getPosition()); }
};

TEST(OutputDevTest, DefaultsAnswerHarmlessly) {
  BareOutputDev dev;
  EXPECT_TRUE(dev.isOk());
  EXPECT_FALSE(dev.wantsTilingPatternFill());
  EXPECT_FALSE(dev.wantsShadedFill());
  EXPECT_FALSE(dev.wantsDrawForm());
  EXPECT_TRUE(dev.needsNonText());
  EXPECT_EQ(dev.getAnnotTypeMask(), 0x7FFFFF);
  EXPECT_TRUE(dev.checkPageSlice(nullptr, 72, 72, 0, false, false, -1, -1, -1, -1, false, nullptr,
                                 nullptr, nullptr));
  EXPECT_FALSE(dev.functionShadedFill(nullptr, nullptr));
  EXPECT_FALSE(dev.beginType3Char(nullptr, 0, 0, 0, 0, 0, nullptr, 0));
  EXPECT_FALSE(dev.getVectorAntialias());
  EXPECT_EQ(dev.getResultCode(), 0);
}

TEST(OutputDevTest, DefaultMatrixAndItsInverse) {
  BareOutputDev dev;
  const double m[6] = {2, 0, 0, -2, 10, 400};
  dev.setDefaultMatrix(m);
  double ux, uy;
  // The matrix sends x to 2x + 10 and y to 400 - 2y, so device (30, 380) goes back to (20 / 2, 20
  // / 2) = (10, 10).
  dev.deviceToUser(30, 380, &ux, &uy);
  EXPECT_DOUBLE_EQ(ux, 10);
  EXPECT_DOUBLE_EQ(uy, 10);
  int dx, dy;
  dev.userToDevice(10, 10, &dx, &dy);
  EXPECT_EQ(dx, 30);
  EXPECT_EQ(dy, 380);
  // 0.5 is added, then the value is truncated toward zero: -1.7 gives -1.
  const double shift[6] = {1, 0, 0, 1, -2.2, 0};
  dev.setDefaultMatrix(shift);
  dev.userToDevice(0, 0, &dx, &dy);
  // Rounding to nearest would give -2 here, so this value tells the two methods apart.
  EXPECT_EQ(dx, -1);
  // Far outside the int range: saturated, not undefined.
  dev.userToDevice(1e300, -1e300, &dx, &dy);
  EXPECT_EQ(dx, INT_MAX);
  EXPECT_EQ(dy, INT_MIN);
  // A singular matrix gives a zero inverse rather than infinities.
  const double flat[6] = {1, 2, 2, 4, 5, 6};
  // The determinant is 1 * 4 - 2 * 2 = 0. The translation 5, 6 must vanish from the inverse as
  // well, or the point below would not land on exactly 0.
  dev.setDefaultMatrix(flat);
  dev.deviceToUser(7, 8, &ux, &uy);
  EXPECT_EQ(ux, 0);
  EXPECT_EQ(uy, 0);
}

TEST(OutputDevTest, DefaultImageCallsSkipExactlyTheInlineData) {
  BareOutputDev dev;
  {
    // A 9 x 3 mask: two bytes a row.
    Bytes b("abcdefXYZ");
    dev.drawImageMask(nullptr, nullptr, b.str, 9, 3, false, true);
    // Three rows of two bytes leave the stream on the X, where parsing after the image would go
    // on.
    EXPECT_EQ(b.position(), 6);
  }
  {
    // Not inline: nothing is read.
    Bytes b("abcdefXYZ");
    dev.drawImageMask(nullptr, nullptr, b.str, 9, 3, false, false);
    EXPECT_EQ(b.position(), 0);
  }
  {
    // 3 x 2 RGB at 4 bits: (3 * 3 * 4 + 7) / 8 = 5 bytes a row.
    PdfObject decode;
    decode.initNull();
    ImageColorDecoder colorMap(4, &decode, new GfxDeviceRGBColorSpace());
    ASSERT_TRUE(colorMap.isOk());
    Bytes b(std::string(20, 'x'));
    dev.drawImage(nullptr, nullptr, b.str, 3, 2, &colorMap, nullptr, true);
    // Two rows of 5 bytes, out of the 20 available.
    EXPECT_EQ(b.position(), 10);
    // The masked forms fall back to the unmasked image, never inline.
    Bytes c(std::string(20, 'x'));
    dev.drawMaskedImage(nullptr, nullptr, c.str, 3, 2, &colorMap, nullptr, 3, 2, false);
    dev.drawSoftMaskedImage(nullptr, nullptr, c.str, 3, 2, &colorMap, nullptr, 3, 2, &colorMap);
    EXPECT_EQ(c.position(), 0);
  }
  {
    // Data shorter than the image: the skip stops at its end.
    Bytes b("ab");
    // A 64 x 64 mask asks for 8 * 64 = 512 bytes and finds two.
    dev.drawImageMask(nullptr, nullptr, b.str, 64, 64, false, true);
    EXPECT_EQ(b.position(), 2);
  }
}

// The order matters to a device that interprets a colour in the current space: each colour space
// update comes before its colour.
TEST(OutputDevTest, UpdateAllOrder) {
  RecordingOutputDev dev;
  double box[4] = {0, 0, 612, 792};
  GraphicsState state(72, 72, box, 0, true);
  dev.updateAll(&state);
  std::vector<std::string> names;
  // Cuts the arguments off each log line. A line without a space is kept whole, since find then
  // returns npos.
  for (const std::string &line : dev.log) names.push_back(line.substr(0, line.find(' ')));
  std::vector<std::string> want = {
      "updateAll",           "updateLineDash",         "updateFlatness",
      "updateLineJoin",      "updateLineCap",          "updateMiterLimit",
      "updateLineWidth",     "updateStrokeAdjust",     "updateFillColorSpace",
      "updateFillColor",     "updateStrokeColorSpace", "updateStrokeColor",
      "updateBlendMode",     "updateFillOpacity",      "updateStrokeOpacity",
      "updateFillOverprint", "updateStrokeOverprint",  "updateTransfer",
      "updateFont"};
  EXPECT_EQ(names, want);
}

}  // namespace

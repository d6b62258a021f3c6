// Image XObjects and inline images: the image dictionary decides which of
// the four image calls the device gets, or none.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/ContentInterpreter.h"
#include "content/ContentTestSupport.h"
#include "support/PdfWriter.h"
#include "stream/Stream.h"
#include "util/GMem.h"

namespace {

using Log = std::vector<std::string>;

const std::vector<std::string> imageCalls = {"drawImageMask", "drawImage", "drawMaskedImage",
                                             "drawSoftMaskedImage"};

struct Counter {
  int value = -1;
};

void readCounter(ContentInterpreter *interp, void *data) {
  static_cast<Counter *>(data)->value = interp->getOperatorCounter();
}

TEST(ContentImageTest, InlineStencilMask) {
  ContentFixture f;
  Counter counter;
  f.afterRun = readCounter;
  f.hookData = &counter;
  f.run("BI /W 16 /H 2 /IM true ID " + std::string(4, '\0') + " EI 0 0 1 1 re f");
  EXPECT_EQ(f.dev.only(imageCalls), (Log{"drawImageMask ref=- 16x2 invert=0 inline=1"}));
  EXPECT_EQ(f.dev.count("fill"), 1);
  // BI's weight (16 x 2) and one unit for each of BI, re and f.
  EXPECT_EQ(counter.value, 32 + 3);
}

TEST(ContentImageTest, InlineImagesWithFiltersAndAbbreviations) {
  ContentFixture f;
  f.dev.readImageData = true;
  f.run("BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID FF0000 00FF00> EI 0 0 1 1 re f");
  EXPECT_EQ(f.dev.only(imageCalls),
            (Log{"drawImage ref=- 2x1 cs=2 comps=3 bits=8 mask=- inline=1"}));
  EXPECT_EQ(f.dev.imageData, std::string("\xff\0\0\0\xff\0", 6));
  EXPECT_EQ(f.dev.count("fill"), 1);
}

// Compressed data: the decoder reads no further than the data, so the skip
// finds the "EI" right after it.
TEST(ContentImageTest, InlineFlateData) {
  std::string pixels;
  for (int i = 0; i < 64 * 16; ++i) pixels += static_cast<char>(i * 7);
  std::string data = PdfWriter::flate(pixels);
  for (bool read : {true, false}) {
    ContentFixture f;
    f.dev.readImageData = read;
    f.run("BI /W 64 /H 16 /CS /G /BPC 8 /F /Fl ID " + data + "\nEI 0 0 1 1 re f");
    EXPECT_EQ(f.dev.only(imageCalls),
              (Log{"drawImage ref=- 64x16 cs=0 comps=1 bits=8 mask=- inline=1"}));
    if (read) {
      EXPECT_EQ(f.dev.imageData, pixels);
    }
    EXPECT_EQ(f.dev.count("fill"), 1) << read;
  }
}

TEST(ContentImageTest, InlineDataIsSkippedToTheRealEnd) {
  struct Case {
    std::string content;
    bool readData;
    Log images;
    int fills;
  } cases[] = {
      // "EI" inside the data: a device that reads the whole image leaves the
      // skip after the data.
      {"BI /W 4 /H 1 /CS /G /BPC 8 ID aEIb EI 0 0 1 1 re f",
       true,
       {"drawImage ref=- 4x1 cs=0 comps=1 bits=8 mask=- inline=1"},
       1},
      // The defaults skip exactly the data too.
      {"BI /W 4 /H 1 /CS /G /BPC 8 ID aEIb EI 0 0 1 1 re f",
       false,
       {"drawImage ref=- 4x1 cs=0 comps=1 bits=8 mask=- inline=1"},
       1},
      // An unusable image is not drawn; its data is skipped up to "EI".
      {"BI /W 4 /H 1 /CS /Nope /BPC 8 ID (((( EI 0 0 1 1 re f", false, {}, 1},
      {"BI /W 4 /H 1 /BPC 8 ID (((( EI 0 0 1 1 re f", false, {}, 1},
      // The data runs to the end of the content without "EI".
      {"BI /W 4 /H 1 /CS /G /BPC 8 ID ab",
       false,
       {"drawImage ref=- 4x1 cs=0 comps=1 bits=8 mask=- inline=1"},
       0},
      // The content ends inside the dictionary: the image is abandoned.
      {"BI /W 4 /H", false, {}, 0},
      // A zero size reaches no device.
      {"BI /W 0 /H 1 /IM true ID EI 0 0 1 1 re f", false, {}, 1},
  };
  for (const Case &c : cases) {
    ContentFixture f;
    f.dev.readImageData = c.readData;
    f.run(c.content);
    EXPECT_EQ(f.dev.only(imageCalls), c.images) << c.content;
    EXPECT_EQ(f.dev.count("fill"), c.fills) << c.content;
  }
}

TEST(ContentImageTest, ImageWeightBringsTheFlushForward) {
  ContentFixture f;
  std::string image = "BI /W 100 /H 100 /IM true ID " + std::string(1300, '\0') + " EI\n";
  std::string content;
  for (int i = 0; i < 30; ++i) content += image;
  Log log = f.run(content);
  // 1000 units of weight and one for BI each: 20 images reach 20000.
  ASSERT_EQ(log.size(), 30u + 3);
  EXPECT_EQ(log[20], "flush");
  EXPECT_EQ(log[32], "endPage");
}

class ImageXObjectTest : public ::testing::Test {
 protected:
  // Runs "/Im Do" with the image stream given by its dictionary entries.
  Log drawImage(const std::string &dictEntries, const std::string &data = "") {
    PdfObject *img = f.stream(data, "/Type /XObject /Subtype /Image " + dictEntries);
    f.addResource("XObject", "Im", img);
    f.run("/Im Do");
    return f.dev.only(imageCalls);
  }
  PdfObject *maskStream(const std::string &dictEntries) { return f.stream("", dictEntries); }
  ContentFixture f;
};

TEST_F(ImageXObjectTest, StencilMasks) {
  struct Case {
    const char *dict;
    Log want;
  } cases[] = {
      {"/Width 8 /Height 2 /ImageMask true", {"drawImageMask ref=stream 8x2 invert=0 inline=0"}},
      {"/Width 8 /Height 2 /ImageMask true /BitsPerComponent 1 /Decode [1 0]",
       {"drawImageMask ref=stream 8x2 invert=1 inline=0"}},
      {"/Width 8 /Height 2 /ImageMask true /Decode [0 1]",
       {"drawImageMask ref=stream 8x2 invert=0 inline=0"}},
      {"/Width 8 /Height 2 /ImageMask true /Decode 5", {}},
      {"/Width 8 /Height 2 /ImageMask true /BitsPerComponent 8", {}},
      {"/Width 8 /Height 2 /ImageMask 0 /ColorSpace /DeviceGray /BitsPerComponent 8", {}},
      {"/Width 8.5 /Height 2 /ImageMask true", {}},
      {"/Width -8 /Height 2 /ImageMask true", {}},
  };
  for (const Case &c : cases) {
    ContentFixture fresh;
    PdfObject *img = fresh.stream("", std::string("/Subtype /Image ") + c.dict);
    fresh.addResource("XObject", "Im", img);
    fresh.run("/Im Do");
    EXPECT_EQ(fresh.dev.only(imageCalls), c.want) << c.dict;
  }
}

TEST_F(ImageXObjectTest, ColourImages) {
  struct Case {
    const char *dict;
    Log want;
  } cases[] = {
      {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
       {"drawImage ref=stream 2x2 cs=2 comps=3 bits=8 mask=- inline=0"}},
      // A name from the resources.
      {"/Width 2 /Height 2 /ColorSpace /CS1 /BitsPerComponent 4",
       {"drawImage ref=stream 2x2 cs=4 comps=4 bits=4 mask=- inline=0"}},
      {"/Width 2 /Height 2 /BitsPerComponent 8", {}},
      {"/Width 2 /Height 2 /ColorSpace /DeviceRGB", {}},
      {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 7", {}},
      // Colour-key ranges, two per component; a shorter array is ignored.
      {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10 20 30 40 50]",
       {"drawImage ref=stream 2x2 cs=2 comps=3 bits=8 mask=[0 10 20 30 40 50] inline=0"}},
      {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10]",
       {"drawImage ref=stream 2x2 cs=2 comps=3 bits=8 mask=- inline=0"}},
  };
  for (const Case &c : cases) {
    ContentFixture fresh;
    PdfObject cs;
    cs.initName("DeviceCMYK");
    fresh.addResource("ColorSpace", "CS1", &cs);
    cs.free();
    PdfObject *img = fresh.stream("", std::string("/Subtype /Image ") + c.dict);
    fresh.addResource("XObject", "Im", img);
    fresh.run("/Im Do");
    EXPECT_EQ(fresh.dev.only(imageCalls), c.want) << c.dict;
  }
}

TEST_F(ImageXObjectTest, JPEG2000OpacityBecomesASoftMask) {
  // A codestream of red, green, blue and opacity: with /SMaskInData the
  // opacity is the soft mask of the colour; without it only the colour
  // channels are drawn.
  std::ifstream f(std::string(TAVI_FIXTURES_DIR) + "/jpx/rgba.j2k", std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(data.empty());
  struct Case {
    const char *extra;
    Log want;
  } cases[] = {
      {"/ColorSpace /DeviceRGB /SMaskInData 1",
       {"drawSoftMaskedImage ref=stream 37x29 cs=2 comps=3 bits=8 smask=37x29 cs=0 comps=1 "
        "bits=8"}},
      // Without a colour space the channels left by the opacity are RGB.
      {"/SMaskInData 1",
       {"drawSoftMaskedImage ref=stream 37x29 cs=2 comps=3 bits=8 smask=37x29 cs=0 comps=1 "
        "bits=8"}},
      {"/ColorSpace /DeviceRGB",
       {"drawImage ref=stream 37x29 cs=2 comps=3 bits=8 mask=- inline=0"}},
  };
  for (const Case &c : cases) {
    ContentFixture fresh;
    PdfObject *img = fresh.stream(
        data, std::string("/Subtype /Image /Width 37 /Height 29 /Filter /JPXDecode ") + c.extra);
    fresh.addResource("XObject", "Im", img);
    fresh.run("/Im Do");
    EXPECT_EQ(fresh.dev.only(imageCalls), c.want) << c.extra;
  }
}

TEST_F(ImageXObjectTest, SoftAndStencilMasks) {
  struct Case {
    const char *maskKey;
    const char *maskDict;
    const char *extra;
    Log want;
  } cases[] = {
      {"SMask",
       "/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray",
       "",
       {"drawSoftMaskedImage ref=stream 2x2 cs=2 comps=3 bits=8 smask=4x4 cs=0 comps=1 bits=8"}},
      // The soft mask wins over a colour key.
      {"SMask",
       "/W 4 /H 4 /BPC 8 /CS /G",
       "/Mask [0 1 0 1 0 1]",
       {"drawSoftMaskedImage ref=stream 2x2 cs=2 comps=3 bits=8 smask=4x4 cs=0 comps=1 bits=8"}},
      {"SMask", "/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "", {}},
      {"SMask", "/Width 4 /Height 4 /ColorSpace /DeviceGray", "", {}},
      {"Mask",
       "/Width 8 /Height 8 /ImageMask true /Decode [1 0]",
       "",
       {"drawMaskedImage ref=stream 2x2 cs=2 comps=3 bits=8 mask=8x8 invert=1"}},
      {"Mask", "/Width 8 /Height 8 /ImageMask false", "", {}},
      {"Mask", "/Width 8 /Height 8 /ImageMask true /Decode 1", "", {}},
  };
  for (const Case &c : cases) {
    ContentFixture fresh;
    PdfObject *mask = fresh.stream("", c.maskDict);
    PdfObject *img =
        fresh.stream("", std::string("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                     "/BitsPerComponent 8 ") +
                             c.extra);
    PdfObject val;
    img->getStream()->getDictionary()->add(gCopyString(c.maskKey), mask->copy(&val));
    fresh.addResource("XObject", "Im", img);
    fresh.run("/Im Do");
    EXPECT_EQ(fresh.dev.only(imageCalls), c.want) << c.maskKey << " " << c.maskDict;
  }
}

TEST_F(ImageXObjectTest, WeightAndTextDevices) {
  Counter counter;
  f.afterRun = readCounter;
  f.hookData = &counter;
  EXPECT_EQ(
      drawImage("/Width 2000 /Height 1000 /ColorSpace /DeviceGray /BitsPerComponent 8").size(), 1u);
  // At most 1000 for an image, and one for the Do operator.
  EXPECT_EQ(counter.value, 1001);

  ContentFixture text;
  text.dev.nonTextNeeded = false;
  PdfObject *img = text.stream("", "/Subtype /Image /Width 2 /Height 2 /ImageMask true");
  text.addResource("XObject", "Im", img);
  text.run("/Im Do");
  EXPECT_EQ(text.dev.only(imageCalls), Log{});
}

}  // namespace

/*
 * Turns raw image samples into fixed-point colours, 0x10000 standing for 1.0, and checks the
 * results across bit depths, /Decode arrays and colour spaces. A GfxTestObjects parses the colour
 * space and the optional decode array, the decoder is built from them, and isOk tells whether they
 * were accepted. Samples go in as one byte per component. Stored 16-bit samples are therefore cut
 * down to bytes first: to the high byte in general, through the sample map for Indexed images.
 */
#include "content/ImageColorDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/GfxColorSpace.h"
#include "content/GfxTestObjects.h"

namespace {

std::unique_ptr<ImageColorDecoder> decoder(GfxTestObjects &t, int bits, const char *decode,
                                           const std::string &cs) {
  GfxColorSpace *space = GfxColorSpace::parse(t.obj(cs));
  // Reports a colour space that does not parse here, before it can look like a fault of the
  // decoder. ASSERT_TRUE cannot be used in a function that returns a value.
  EXPECT_TRUE(space) << cs;
  return std::make_unique<ImageColorDecoder>(bits, decode ? t.obj(decode) : nullptr, space);
}

// Passes the address of a single byte, so it suits only images with one component per pixel.
int gray(ImageColorDecoder *d, unsigned char sample) {
  int g;
  d->grayOf(&sample, &g);
  return g;
}

TEST(ImageColorDecoder, GrayWithAndWithoutDecode) {
  GfxTestObjects t;
  auto plain = decoder(t, 1, nullptr, "/DeviceGray");
  ASSERT_TRUE(plain->isOk());
  EXPECT_EQ(gray(plain.get(), 0), 0);
  EXPECT_EQ(gray(plain.get(), 1), 0x10000);
  // A byte past the largest 1-bit sample reads as that sample.
  EXPECT_EQ(gray(plain.get(), 200), 0x10000);

  // A null object as /Decode counts as no decode array.
  auto nullDecode = decoder(t, 1, "null", "/DeviceGray");
  ASSERT_TRUE(nullDecode->isOk());
  EXPECT_EQ(gray(nullDecode.get(), 1), 0x10000);

  auto inverted = decoder(t, 1, "[1 0]", "/DeviceGray");
  ASSERT_TRUE(inverted->isOk());
  EXPECT_EQ(gray(inverted.get(), 0), 0x10000);
  EXPECT_EQ(gray(inverted.get(), 1), 0);

  auto fourBit = decoder(t, 4, nullptr, "/DeviceGray");
  ASSERT_TRUE(fourBit->isOk());
  // The sample is divided by 15, the largest 4-bit value, and the fixed-point result is cut off,
  // not rounded: 21845.33 becomes 21845.
  EXPECT_EQ(gray(fourBit.get(), 5), (int)(5 / 15.0 * 65536));
}

// 16-bit samples arrive as their high bytes: the tables span 0..255 with
// the stored depth kept for the row readers.
TEST(ImageColorDecoder, SixteenBitSamplesByTheirHighBytes) {
  GfxTestObjects t;
  auto g = decoder(t, 16, nullptr, "/DeviceGray");
  ASSERT_TRUE(g->isOk());
  EXPECT_EQ(g->getBits(), 16);
  EXPECT_EQ(g->getSampleBits(), 8);
  EXPECT_EQ(gray(g.get(), 0), 0);
  EXPECT_EQ(gray(g.get(), 0xff), 0x10000);
  // The high byte is scaled by 255, not 256, so that 0xff reaches exactly 1.0.
  EXPECT_EQ(gray(g.get(), 0x80), (int)(128 / 255.0 * 65536));
  auto inverted = decoder(t, 16, "[1 0]", "/DeviceGray");
  EXPECT_EQ(gray(inverted.get(), 0xff), 0);
  auto cmyk = decoder(t, 16, nullptr, "/DeviceCMYK");
  ASSERT_TRUE(cmyk->isOk());
  unsigned char pixel[4] = {0xff, 0, 0, 0};
  GfxFixedColor color;
  cmyk->colorOf(pixel, &color);
  EXPECT_EQ(color.c[0], 0x10000);
  auto sep = decoder(t, 16, nullptr,
                     "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] "
                     "/C0 [1] /C1 [0] /N 1 >>]");
  ASSERT_TRUE(sep->isOk());
  EXPECT_EQ(gray(sep.get(), 0xff), 0);
}

TEST(ImageColorDecoder, RejectsUnusableParameters) {
  struct Case {
    int bits;
    const char *decode;
    const char *cs;
  } cases[] = {
      {8, "[0 1 0 1]", "/DeviceRGB"}, {8, "[0 1 0 1 0 (x)]", "/DeviceRGB"},
      {8, "5", "/DeviceGray"},        {12, nullptr, "/DeviceGray"},
      {0, nullptr, "/DeviceGray"},    {3, nullptr, "/DeviceGray"},
      {32, nullptr, "/DeviceGray"},   {16, "[0 1 0 1]", "[/Indexed /DeviceGray 1 <00ff>]"},
  };
  // Refused are two decode pairs for three components, a string among the numbers, a decode value
  // that is no array, the depths 12, 0, 3 and 32, and two decode pairs for the single component of
  // an Indexed image.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    GfxTestObjects t;
    auto d = decoder(t, c.bits, c.decode, c.cs);
    EXPECT_FALSE(d->isOk());
    // A decoder that is not ok still answers safely.
    unsigned char pixel[4] = {1, 2, 3, 4};
    GfxFixedRGB rgb;
    d->rgbOf(pixel, &rgb);
    GfxFixedColor color;
    d->colorOf(pixel, &color);
  }
}

TEST(ImageColorDecoder, Indexed) {
  GfxTestObjects t;
  const char *palette = "[/Indexed /DeviceGray 3 <00 40 80 ff>]";
  auto d8 = decoder(t, 8, nullptr, palette);
  ASSERT_TRUE(d8->isOk());
  EXPECT_EQ(gray(d8.get(), 200), 0x10000);  // clamped to entry 3
  EXPECT_EQ(gray(d8.get(), 1), (int)(0x40 / 255.0 * 65536));

  auto d4 = decoder(t, 4, "[0 15]", palette);
  ASSERT_TRUE(d4->isOk());
  for (int i = 0; i < 16; ++i) {
    static const int entries[4] = {0x00, 0x40, 0x80, 0xff};
    // With decode [0 15] a 4-bit sample is its own index, and samples above 3 use the last palette
    // entry.
    EXPECT_EQ(gray(d4.get(), i), (int)(entries[i < 3 ? i : 3] / 255.0 * 65536)) << i;
  }

  auto rgb = decoder(t, 1, "[1 0]", "[/Indexed /DeviceRGB 1 <ff0000 00ff00>]");
  ASSERT_TRUE(rgb->isOk());
  unsigned char zero = 0;
  GfxFixedRGB c;
  rgb->rgbOf(&zero, &c);  // decoded to index 1: green
  EXPECT_EQ(c.r, 0);
  EXPECT_EQ(c.g, 0x10000);
  GfxFixedCMYK k;
  rgb->cmykOf(&zero, &k);
  // Green has no red and no blue, and cyan and yellow are their complements, so both are full.
  EXPECT_EQ(k.c, 0x10000);
  EXPECT_EQ(k.y, 0x10000);
}

// A 16-bit Indexed image: the full sample is the index, clamped to the
// palette; the row readers deliver it through the sample map, and the
// tables and decode ranges then take the index itself.
TEST(ImageColorDecoder, SixteenBitIndexedByTheFullSample) {
  GfxTestObjects t;
  const char *palette = "[/Indexed /DeviceGray 3 <00 40 80 ff>]";
  struct Case {
    const char *decode;
    int sample, index;
  } cases[] = {
      {nullptr, 0, 0},        {nullptr, 1, 1},          {nullptr, 2, 2},
      {nullptr, 3, 3},        {nullptr, 0x0100, 3},     {nullptr, 0xffff, 3},
      {"[0 65535]", 2, 2},    {"[65535 0]", 0xffff, 0}, {"[65535 0]", 0xfffe, 1},
      {"[0 255]", 0x0080, 0}, {"[0 255]", 0x0200, 2},   {"[-5 65530]", 4, 0},
  };
  // The index is low + sample * (high - low) / 65535, rounded and then clamped. With [0 255],
  // 0x0080 gives 0.498 and index 0, while 0x0200 gives 1.99 and index 2, so cutting off the
  // fraction would be wrong. With [-5 65530], 4 gives -1, which is raised to 0.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.decode ? c.decode : "no decode") + " " + std::to_string(c.sample));
    auto d = decoder(t, 16, c.decode, palette);
    ASSERT_TRUE(d->isOk());
    EXPECT_EQ(d->getBits(), 16);
    EXPECT_EQ(d->getSampleBits(), 8);
    ASSERT_NE(d->getSampleMap(), nullptr);
    EXPECT_EQ(d->getSampleMap()[c.sample], c.index);
    // The map has already applied /Decode, so the range left for the byte is 0 to 255, which makes
    // each byte its own index. Applying the array again would decode twice.
    EXPECT_EQ(d->getDecodeLow(0), 0);
    EXPECT_EQ(d->getDecodeHigh(0), 255);
    static const int entries[4] = {0x00, 0x40, 0x80, 0xff};
    EXPECT_EQ(gray(d.get(), d->getSampleMap()[c.sample]), (int)(entries[c.index] / 255.0 * 65536));
  }
  // Other images have no map; 8-bit Indexed neither.
  EXPECT_EQ(decoder(t, 8, nullptr, palette)->getSampleMap(), nullptr);
  EXPECT_EQ(decoder(t, 16, nullptr, "/DeviceRGB")->getSampleMap(), nullptr);
}

TEST(ImageColorDecoder, SeparationThroughTintTables) {
  GfxTestObjects t;
  auto d = decoder(t, 8, nullptr,
                   "[/Separation /Spot /DeviceGray "
                   "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]");
  ASSERT_TRUE(d->isOk());
  EXPECT_EQ(gray(d.get(), 0), 0x10000);
  EXPECT_EQ(gray(d.get(), 255), 0);
  // The tint is 51 / 255 = 0.2, and the function runs from 1 down to 0, so the gray is 0.8.
  EXPECT_EQ(gray(d.get(), 51), (int)((1 - 51 / 255.0) * 65536));

  // A one-output tint into CMYK: the other alternate components are 0.
  auto cmyk = decoder(t, 8, nullptr,
                      "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>]");
  ASSERT_TRUE(cmyk->isOk());
  unsigned char full = 255;
  GfxFixedCMYK k;
  cmyk->cmykOf(&full, &k);
  EXPECT_EQ(k.c, 0x10000);
  EXPECT_EQ(k.m, 0);
  EXPECT_EQ(k.k, 0);
}

TEST(ImageColorDecoder, ColorOfUsesTheImageSpace) {
  GfxTestObjects t;
  auto d = decoder(t, 8, nullptr, "/DeviceCMYK");
  ASSERT_TRUE(d->isOk());
  EXPECT_EQ(d->getNumPixelComps(), 4);
  unsigned char pixel[4] = {255, 0, 0, 0};
  GfxFixedColor c;
  d->colorOf(pixel, &c);
  EXPECT_EQ(c.c[0], 0x10000);
  EXPECT_EQ(c.c[1], 0);
  EXPECT_EQ(c.c[3], 0);
  GfxFixedRGB rgb;
  d->rgbOf(pixel, &rgb);
  // Taking green as 1 - m - k would give 1.0 for pure cyan. The value here is about 0.68, so the
  // conversion lets cyan lower green too.
  EXPECT_EQ(rgb.g, 44459);

  auto lab = decoder(t, 8, nullptr, "[/Lab << >>]");
  ASSERT_TRUE(lab->isOk());
  unsigned char labPixel[3] = {255, 0, 255};
  lab->colorOf(labPixel, &c);
  // Lab components are not confined to 0 to 1: without /Decode, L spans 0 to 100, and a and b span
  // -100 to 100 by default, so byte 0 gives -100 for a.
  EXPECT_EQ(c.c[0], 100 * 65536);
  EXPECT_EQ(c.c[1], -100 * 65536);
  EXPECT_EQ(c.c[2], 100 * 65536);
}

}  // namespace

// The PostScript device's images: the DeviceN re-coder's samples, and every
// kind of image at every level code run through a real PostScript
// interpreter and compared with the engine's own rendering.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "content/GfxColorSpace.h"
#include "content/GfxTestObjects.h"
#include "content/ImageColorDecoder.h"
#include "postscript/DeviceNRecoder.h"
#include "stream/MemStream.h"
#include "support/Fixtures.h"
#include "support/PSTestSupport.h"
#include "support/PdfWriter.h"

namespace {

using pstest::cmykLevel;
using pstest::countOf;
using pstest::cropToPage;
using pstest::writePS;

// The re-coder's whole output for samples of a colour space.
std::string recode(const std::string &space, int bits, const std::string &samples, int width,
                   int height) {
  GfxTestObjects t;
  GfxColorSpace *cs = GfxColorSpace::parse(t.obj(space));
  EXPECT_NE(cs, nullptr) << space;
  if (!cs) return "";
  ImageColorDecoder decoder(bits, nullptr, cs);
  PdfObject none;
  none.initNull();
  MemStream source(samples.data(), 0, static_cast<uint32_t>(samples.size()), &none);
  DeviceNRecoder recoder(&source, width, height, &decoder);
  recoder.reset();
  std::string out;
  for (int c; (c = recoder.getChar()) >= 0 && out.size() < 1000;) out += static_cast<char>(c);
  EXPECT_EQ(recoder.getChar(), -1);
  recoder.close();
  return out;
}

TEST(DeviceNRecoder, GivesEightBitSamplesOfTheAlternateSpace) {
  struct Case {
    const char *space;
    int bits;
    std::string samples;
    std::vector<int> expected;
  } cases[] = {
      // One colorant: tint 1 gives C1, tint 0 gives C0; 0.5 rounds to 128.
      {"[/DeviceN [/Spot] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
       "/C1 [1 0.5 0 0.25] /N 1 >>]",
       8,
       std::string("\xff\x00\xff\x00", 4),
       {255, 128, 0, 64, 0, 0, 0, 0, 255, 128, 0, 64, 0, 0, 0, 0}},
      // An RGB alternate: three bytes a pixel; 1-bit samples are unpacked.
      {"[/DeviceN [/Spot] /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
       "/C1 [0 0 1] /N 1 >>]",
       1,
       std::string("\x80\x40", 2),
       {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255}},
      // Results outside 0-1 are held at the ends of the byte range.
      {"[/DeviceN [/Spot] /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [-1] /C1 [2] "
       "/N 1 >>]",
       8,
       std::string("\x00\xff\x00\xff", 4),
       {0, 255, 0, 255}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.space);
    std::string out = recode(c.space, c.bits, c.samples, 2, 2);
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(static_cast<unsigned char>(out[i]), c.expected[i]) << "byte " << i;
    }
  }
  // A space that is not DeviceN gives no data at all.
  EXPECT_EQ(recode("/DeviceRGB", 8, std::string(12, '\x10'), 2, 2), "");
}

// A page of 120 x 90 on a light blue ground with one image XObject (or
// painting) drawn over most of it.
struct ImageKind {
  const char *name;
  std::string (*make)();
  // The columns and rows (from the top) where image boxes begin or end.
  std::vector<int> edgeColumns, edgeRows;
  // CMYK samples: the engine turns CMYK into RGB by a printing model, the
  // interpreter at the separation levels (and Level 1's gray) by the
  // plain formula, so those renderings are not compared.
  bool cmykContent = false;
  // Pattern cells: the two renderings agree only to about 25 dB, so only
  // the interpreter's clean run is checked.
  bool notCompared = false;
  // DeviceN re-coded to CMYK: the interpreter's own CMYK conversion at the
  // other levels differs from the engine's by a little under 30 dB, so
  // the re-coding is compared through the RGB alternate case instead.
  bool cmykOnly = false;
};

const int kW = 8, kH = 6;

// Samples of ramps that run differently per component, so that a flip, a
// turn or a swap of components shows, while neighbours stay close enough
// that edges a pixel apart in two renderings cost little.
std::string samples(int comps, int salt) {
  std::string s;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < comps; ++c) {
        int v = (c + salt) % 3 == 0   ? x * 255 / (kW - 1)
                : (c + salt) % 3 == 1 ? y * 255 / (kH - 1)
                                      : (x + y) * 255 / (kW + kH - 2);
        s += static_cast<char>(c == 3 ? v / 4 : v);
      }
    }
  }
  return s;
}

// Rows of 1-bit mask samples: a slanted edge and a hole.
std::string maskBits() {
  std::string s;
  for (int y = 0; y < kH; ++y) {
    int bits = 0;
    for (int x = 0; x < kW; ++x) {
      bool paint = x >= y && !(x == 5 && y == 2);
      bits = (bits << 1) | (paint ? 0 : 1);
    }
    s += static_cast<char>(bits);
  }
  return s;
}

std::string imagePage(const std::string &imageDict, const std::string &data, bool compress,
                      const std::string &before = "", PdfWriter *given = nullptr) {
  PdfWriter local;
  PdfWriter &w = given ? *given : local;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int image = w.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kW) +
                              " /Height " + std::to_string(kH) + " " + imageDict,
                          data, compress);
  int contents =
      w.addStream("", "0.8 0.9 1 rg 0 0 120 90 re f " + before + " q 100 0 0 70 10 10 cm /Im Do Q");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 120 90] /Resources << /XObject << /Im " + PdfWriter::ref(image) +
                  " >> >> /Contents " + PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

std::string hexOf(const std::string &bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out + ">";
}

std::string grayImage() {
  return imagePage("/ColorSpace /DeviceGray /BitsPerComponent 8", samples(1, 0), true);
}
std::string rgbImage() {
  // Stored ASCII-filtered: written under its own decode filter at Level 2.
  return imagePage("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                   hexOf(samples(3, 1)), false);
}
std::string cmykImage() {
  return imagePage("/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [0 1 0 1 0 1 0 0.5]",
                   samples(4, 2), false);
}
// A palette of 16 neighbouring RGB colours.
std::string neighbourPalette() {
  std::string palette;
  for (int i = 0; i < 16; ++i) {
    palette += static_cast<char>(i * 17);
    palette += static_cast<char>(255 - i * 17);
    palette += static_cast<char>(128);
  }
  return palette;
}
std::string indexedImage() {
  // 4-bit indices x + y into a palette of 16 neighbouring colours.
  const std::string palette = neighbourPalette();
  std::string data;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; x += 2) data += static_cast<char>(((x + y) << 4) | (x + 1 + y));
  }
  return imagePage("/ColorSpace [/Indexed /DeviceRGB 15 " + hexOf(palette).insert(0, "<") +
                       "] /BitsPerComponent 4",
                   data, true);
}
std::string deviceNImage(const char *alt, const char *function) {
  PdfWriter w;
  int fn = w.addStream(std::string("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1") +
                           (std::string(alt) == "/DeviceCMYK" ? " 0 1]" : "]"),
                       function);
  return imagePage("/ColorSpace [/DeviceN [/Teal /Rose] " + std::string(alt) + " " +
                       PdfWriter::ref(fn) + "] /BitsPerComponent 8",
                   samples(2, 4), false, "", &w);
}
std::string deviceNLabImage() {
  PdfWriter w;
  int fn = w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 100 -100 100 -100 100]",
                       "{ exch 40 mul 50 add exch 120 mul 60 sub 20 }");
  return imagePage(
      "/ColorSpace [/DeviceN [/Teal /Rose] [/Lab << /WhitePoint [0.9505 1 1.089] "
      "/Range [-100 100 -100 100] >>] " +
          PdfWriter::ref(fn) + "] /BitsPerComponent 8",
      samples(2, 16), true, "", &w);
}
std::string deviceNImage() {
  return deviceNImage("/DeviceCMYK", "{ 0 0 }");
}
std::string deviceNRgbImage() {
  return deviceNImage("/DeviceRGB", "{ 1 index 1 exch sub }");
}
// 16-bit samples: each byte of samples as the high byte, the low byte
// something else, which the high byte must win over.
std::string deep(const std::string &samples) {
  std::string s;
  for (unsigned char c : samples) {
    s += static_cast<char>(c);
    s += static_cast<char>((c * 7 + 91) & 255);
  }
  return s;
}
std::string deepRgbImage() {
  return imagePage("/ColorSpace /DeviceRGB /BitsPerComponent 16", deep(samples(3, 12)), true);
}
std::string deepGrayImage() {
  return imagePage("/ColorSpace /DeviceGray /BitsPerComponent 16 /Decode [1 0]",
                   deep(samples(1, 13)), false);
}
// 16-bit indices x + y whose high bytes are all 0: only the full sample
// tells the palette entries apart.
std::string deepIndexedImage() {
  const std::string palette = neighbourPalette();
  std::string data;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      data += '\0';
      data += static_cast<char>(x + y);
    }
  }
  return imagePage("/ColorSpace [/Indexed /DeviceRGB 15 " + hexOf(palette).insert(0, "<") +
                       "] /BitsPerComponent 16",
                   data, true);
}
// A 16-bit colour key whose first range ends inside the samples of high
// byte 109 (column 3, low byte 0x56): that column stays visible.
std::string deepColorKeyMask() {
  return imagePage("/ColorSpace /DeviceRGB /BitsPerComponent 16 /Mask [0 27984 0 65535 0 65535]",
                   deep(samples(3, 6)), false);
}
std::string stencilMask() {
  return imagePage("/ImageMask true /Decode [1 0]", maskBits(), false, "0.7 0.1 0.2 rg");
}
std::string explicitMask() {
  PdfWriter w;
  int mask = w.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kW) +
                             " /Height " + std::to_string(kH) + " /ImageMask true",
                         maskBits(), true);
  return imagePage("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask " + PdfWriter::ref(mask),
                   samples(3, 5), true, "", &w);
}
std::string colorKeyMask() {
  // Samples whose first component lies in 0-120 are left out.
  return imagePage("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 120 0 255 0 255]",
                   samples(3, 6), false);
}
std::string softMask() {
  PdfWriter w;
  int smask =
      w.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kW) + " /Height " +
                      std::to_string(kH) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                  samples(1, 7), true);
  return imagePage("/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask " + PdfWriter::ref(smask),
                   samples(3, 8), false, "", &w);
}

// Images inside a tiling pattern's cell, which the device writes as a
// procedure: the samples go into it as arrays of strings.
std::string patternImages() {
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int mask = w.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kW) +
                             " /Height " + std::to_string(kH) + " /ImageMask true",
                         maskBits(), false);
  int image =
      w.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kW) + " /Height " +
                      std::to_string(kH) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask " +
                      PdfWriter::ref(mask),
                  samples(3, 9), true);
  int fn = w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                       "{ 1 index 1 exch sub }");
  int nImage =
      w.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kW) + " /Height " +
                      std::to_string(kH) + " /ColorSpace [/DeviceN [/Teal /Rose] /DeviceRGB " +
                      PdfWriter::ref(fn) + "] /BitsPerComponent 8",
                  samples(2, 10), false);
  std::string cell =
      "q 40 0 0 30 0 0 cm /Im Do Q q 20 0 0 15 0 30 cm /Dn Do Q "
      "0 0 1 rg q 20 0 0 15 20 30 cm BI /W 8 /H 6 /IM true ID\n" +
      maskBits() + "\nEI Q";
  int pattern = w.addStream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 45] /XStep 40 /YStep 45 "
      "/Resources << /XObject << /Im " +
          PdfWriter::ref(image) + " /Dn " + PdfWriter::ref(nImage) + " >> >>",
      cell, false);
  int contents =
      w.addStream("", "0.8 0.9 1 rg 0 0 120 90 re f /Pattern cs /P1 scn 0 0 120 90 re f");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 120 90] /Resources << /Pattern << /P1 " +
                  PdfWriter::ref(pattern) + " >> >> /Contents " + PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

// Gray by the weights the Level 1 code converts with.
void toGray(Raster *r) {
  for (size_t i = 0; i + 2 < r->rgb.size(); i += 3) {
    int g = (r->rgb[i] * 30 + r->rgb[i + 1] * 59 + r->rgb[i + 2] * 11) / 100;
    r->rgb[i] = r->rgb[i + 1] = r->rgb[i + 2] = static_cast<unsigned char>(g);
  }
}

// The engine's renderer paints every pixel an image box touches, the
// interpreter those whose centre it covers: the pixels on both sides of
// each box edge are left out of the comparison (taken from expected).
void ignoreEdges(Raster *r, const Raster &expected, const ImageKind &kind) {
  if (r->width != expected.width || r->height != expected.height) return;
  for (int y = 0; y < r->height; ++y) {
    for (int x = 0; x < r->width; ++x) {
      bool edge = false;
      for (int c : kind.edgeColumns) edge = edge || x == c || x == c - 1;
      for (int c : kind.edgeRows) edge = edge || y == c || y == c - 1;
      if (!edge) continue;
      for (int k = 0; k < 3; ++k) r->rgb[3 * (y * r->width + x) + k] = expected.at(x, y)[k];
    }
  }
}

TEST(PSImages, InterpreterPaintsEveryKindAtEveryLevel) {
  const std::vector<int> boxColumns = {10, 110}, boxRows = {10, 80};
  const ImageKind kinds[] = {
      {"gray", grayImage, boxColumns, boxRows},
      {"RGB", rgbImage, boxColumns, boxRows},
      {"CMYK", cmykImage, boxColumns, boxRows, true},
      {"indexed", indexedImage, boxColumns, boxRows},
      {"DeviceN", deviceNRgbImage, boxColumns, boxRows},
      {"DeviceN to CMYK", deviceNImage, boxColumns, boxRows, true, false, true},
      {"16-bit RGB", deepRgbImage, boxColumns, boxRows},
      {"16-bit gray", deepGrayImage, boxColumns, boxRows},
      {"16-bit indexed", deepIndexedImage, boxColumns, boxRows},
      {"16-bit colour key", deepColorKeyMask, boxColumns, boxRows},
      {"1-bit mask", stencilMask, boxColumns, boxRows},
      {"explicit mask", explicitMask, boxColumns, boxRows, false, false},
      {"colour-key mask", colorKeyMask, boxColumns, boxRows},
      {"soft mask", softMask, boxColumns, boxRows},
      {"pattern cell", patternImages, {20, 40, 60, 80, 100}, {15, 45, 60}, false, true},
  };
  const char *levelNames[] = {"1", "1sep", "2", "2sep", "3", "3sep"};
  for (const ImageKind &kind : kinds) {
    std::string pdf = kind.make();
    Raster own = pstest::ownRendering(pdf);
    ASSERT_EQ(own.width, 120) << kind.name;
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(std::string(kind.name) + " at level " + levelNames[level]);
      std::string ps = writePS(pdf, level, 0);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      // Level 1 has no dictionaries, filters or colour spaces.
      const std::string body = ps.substr(ps.find("%%Page: "));
      if (level < 2) {
        EXPECT_EQ(body.find("<<"), std::string::npos);
        EXPECT_EQ(body.find("filter"), std::string::npos);
        EXPECT_EQ(body.find("setcolorspace"), std::string::npos);
      }
      // Level 2 has no masked image types.
      if (level == 2 || level == 3) {
        EXPECT_EQ(body.find("/ImageType 3"), std::string::npos);
        EXPECT_EQ(body.find("/ImageType 4"), std::string::npos);
      }
      if (!haveGhostscript()) continue;
      Raster r;
      std::string log;
      ASSERT_TRUE(runGhostscript(ps, false, &r, &log, cmykLevel(level) ? "-dUseFastColor" : ""))
          << log;
      if (level < 2) cropToPage(&r, 120, 90);
      Raster expected = own;
      if (level == 0) toGray(&expected);
      ignoreEdges(&r, expected, kind);
      if (kind.cmykContent && (level < 2 || cmykLevel(level))) continue;
      if (kind.notCompared || kind.cmykOnly) continue;
      EXPECT_GE(blockPsnr(r, expected), 30.0);
    }
  }
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
}

TEST(PSImages, WritersChooseTheirFormByLevel) {
  // The DeviceN image is re-coded to its CMYK alternate, 8 bits and unit
  // decode pairs, at Levels 2 and 3; Level 1 writes gray rows.
  std::string pdf = deviceNImage();
  for (int level : {2, 4}) {
    std::string ps = writePS(pdf, level);
    EXPECT_NE(ps.find("/DeviceCMYK setcolorspace"), std::string::npos);
    EXPECT_NE(ps.find("  /BitsPerComponent 8\n  /Decode [0 1 0 1 0 1 0 1]\n"), std::string::npos);
    EXPECT_NE(ps.find("/RunLengthDecode filter"), std::string::npos);
  }
  EXPECT_NE(writePS(pdf, 0).find("] _im1\n"), std::string::npos);
  EXPECT_NE(writePS(pdf, 1).find("] _im1s\n"), std::string::npos);

  // Masks: a clip of rectangles at Levels 1 and 2, the masked image types
  // at Level 3.
  std::string masked = explicitMask();
  EXPECT_NE(writePS(masked, 2).find(" _rp\n"), std::string::npos);
  EXPECT_NE(writePS(masked, 0).find(" _rp\n"), std::string::npos);
  std::string level3 = writePS(masked, 4);
  EXPECT_NE(level3.find("/ImageType 3\n  /InterleaveType 3\n  /DataDict\n"), std::string::npos);
  EXPECT_EQ(level3.find(" _rp\n"), std::string::npos);
  std::string keyed = writePS(colorKeyMask(), 4);
  EXPECT_NE(keyed.find("/ImageType 4\n  /MaskColor [\n    0 120\n    0 255\n    0 255\n  ]\n"),
            std::string::npos);

  // Flate data are sent as stored at Level 3 only, under the device's own
  // ASCII encoding.
  std::string gray = grayImage();
  EXPECT_NE(writePS(gray, 4).find("    /ASCII85Decode filter\n    << >> /FlateDecode filter\n"),
            std::string::npos);
  EXPECT_NE(writePS(gray, 2).find("    /ASCII85Decode filter\n    /RunLengthDecode filter\n"),
            std::string::npos);

  // Inside a pattern cell no data follow the operators: image XObjects
  // read the arrays of the setup (the Flate-compressed one as stored at
  // Level 3, the DeviceN one re-coded and run-length encoded), in-line
  // images arrays of their own.
  std::string cell = writePS(patternImages(), 4);
  const std::string readArray = "  /DataSource { 2 copy get exch 1 add exch }\n";
  const std::string run = " stopped { cleartomark } { pop pop pop } ifelse\n";
  EXPECT_NE(cell.find(readArray + "    << >> /FlateDecode filter\n>>\n{ image }" + run),
            std::string::npos);
  EXPECT_NE(cell.find(readArray + "    /RunLengthDecode filter\n>>\n{ image }" + run),
            std::string::npos);
  EXPECT_NE(cell.find(readArray + "    /RunLengthDecode filter\n>>\n{ imagemask }" + run),
            std::string::npos);
  EXPECT_EQ(cell.find("/ImageType 3"), std::string::npos);
  std::string level1 = writePS(patternImages(), 0);
  EXPECT_NE(level1.find(" pdfImM1a\n"), std::string::npos);
  EXPECT_NE(level1.find(" _im1a\n"), std::string::npos);
}

// The bytes of base-85 text (without its "~>").
std::string fromBase85(const std::string &text) {
  std::string out;
  uint32_t word = 0;
  int n = 0;
  for (char c : text) {
    if (c == 'z' && n == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') continue;
    word = word * 85 + static_cast<uint32_t>(c - '!');
    if (++n == 5) {
      for (int k = 3; k >= 0; --k) out += static_cast<char>((word >> (8 * k)) & 255);
      word = 0;
      n = 0;
    }
  }
  if (n > 1) {
    for (int k = n; k < 5; ++k) word = word * 85 + 84;
    for (int k = 3; k > 4 - n; --k) out += static_cast<char>((word >> (8 * k)) & 255);
  }
  return out;
}

// The strings of the setup's data array name, decoded and joined.
std::string arrayBytes(const std::string &ps, const std::string &name) {
  std::string out;
  size_t at = ps.find("/" + name + " exch def\n");
  if (at == std::string::npos) return out;
  for (int i = 0;; ++i) {
    std::string head = "dup " + std::to_string(i) + " <~";
    size_t start = ps.find(head, at);
    if (start == std::string::npos || ps.compare(start - 1, 1, "\n") != 0) break;
    start += head.size();
    size_t end = ps.find("~> put\n", start);
    out += fromBase85(ps.substr(start, end - start));
    at = end;
  }
  return out;
}

TEST(PSImages, StoredDataReachTheOutputAsTheyAre) {
  // A masked gray image whose image and mask are Flate-compressed: at Level 3
  // both are sent as stored, under their own decode filters within the
  // device's base-85 encoding, the mask's first; with the forms setting on
  // the image's data array holds its stored bytes.  The interpreter shows
  // what the engine draws.
  PdfWriter w;
  const std::string maskData = PdfWriter::flate(maskBits());
  const std::string imageData = PdfWriter::flate(samples(1, 17));
  int mask =
      w.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kW) + " /Height " +
                      std::to_string(kH) + " /ImageMask true /Filter /FlateDecode",
                  maskData);
  int image = w.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kW) +
                              " /Height " + std::to_string(kH) +
                              " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode "
                              "/Mask " +
                              PdfWriter::ref(mask),
                          imageData);
  std::string pdf =
      w.finishOnePage("<< /XObject << /Im " + PdfWriter::ref(image) + " >> >>",
                      "0.8 0.9 1 rg 0 0 120 90 re f q 100 0 0 70 10 10 cm /Im Do Q", 120, 90);
  Raster own = pstest::ownRendering(pdf);
  for (int level : {4, 5}) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    EXPECT_EQ(countOf(ps, "    /ASCII85Decode filter\n    << >> /FlateDecode filter\n"), 2u);
    size_t data = ps.find(">>\n_im\n");
    ASSERT_NE(data, std::string::npos);
    data += 7;
    size_t maskEnd = ps.find("~>", data);
    size_t imageEnd = ps.find("~>", maskEnd + 2);
    ASSERT_NE(imageEnd, std::string::npos);
    EXPECT_EQ(fromBase85(ps.substr(data, maskEnd - data)), maskData);
    EXPECT_EQ(fromBase85(ps.substr(maskEnd + 2, imageEnd - maskEnd - 2)), imageData);
    EXPECT_EQ(ps.compare(imageEnd, 10, "~>\n%-EOD-\n"), 0);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 120, 90, &r, &log)) << log;
    ImageKind box = {"masked", nullptr, {10, 110}, {10, 80}};
    ignoreEdges(&r, own, box);
    if (level == 4) {
      EXPECT_GE(blockPsnr(r, own), 30.0);
    }
  }
  // The forms setting on: image XObjects are defined as data arrays.
  ensureConfigured();
  currentEngineSettings().get()->setPSForms(true);
  struct Off {
    ~Off() { currentEngineSettings().get()->setPSForms(false); }
  } off;
  for (int level : {2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    const std::string name = "ImData_" + std::to_string(image) + "_0";
    // Flate has no Level 2 decode filter: the samples, run-length encoded.
    if (level == 4) {
      EXPECT_EQ(arrayBytes(ps, name), imageData);
    }
    EXPECT_NE(ps.find(name + " 0\n"), std::string::npos);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 120, 90, &r, &log)) << log;
    ImageKind box = {"masked", nullptr, {10, 110}, {10, 80}};
    ignoreEdges(&r, own, box);
    EXPECT_GE(blockPsnr(r, own), 30.0);
  }
}

TEST(PSImages, StoredMasksLongerThanTheirRowsAreRecoded) {
  // A mask whose Flate data decode to its rows and then more: read as
  // stored by an interpreter that reads no further than the mask needs,
  // the rest would stand in the file where it reads the image's data.  Its
  // rows alone are sent, re-coded, and the image shows what the engine
  // draws.
  PdfWriter w;
  int mask = w.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kW) +
                             " /Height " + std::to_string(kH) + " /ImageMask true",
                         maskBits() + std::string(300, '\x5a'), true);
  std::string pdf =
      imagePage("/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask " + PdfWriter::ref(mask),
                samples(1, 18), true, "", &w);
  Raster own = pstest::ownRendering(pdf);
  std::string ps = writePS(pdf, 4);
  EXPECT_EQ(pstest::structuralFault(ps), "");
  size_t maskDict = ps.find("  /MaskDict\n");
  ASSERT_NE(maskDict, std::string::npos);
  EXPECT_NE(ps.find("    /RunLengthDecode filter\n>>\n>>\n", maskDict), std::string::npos);
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
  Raster r;
  std::string log;
  ASSERT_TRUE(pstest::interpretedPage(ps, 4, 120, 90, &r, &log)) << log;
  ImageKind box = {"masked", nullptr, {10, 110}, {10, 80}};
  ignoreEdges(&r, own, box);
  EXPECT_GE(blockPsnr(r, own), 30.0);
}

TEST(PSImages, MaskClipCoversExactlyTheVisibleSamples) {
  // Rows: all visible, left half visible twice, none visible.  Rectangles
  // are counted from the bottom row of the image.
  PdfWriter w;
  std::string bits = std::string("\x00\x0f\x0f\xff", 4);
  std::string pdf =
      imagePage("/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask " +
                    PdfWriter::ref(w.addStream("/Type /XObject /Subtype /Image /Width 8 /Height 4 "
                                               "/ImageMask true",
                                               bits, false)),
                samples(1, 11), false, "", &w);
  std::string ps = writePS(pdf, 2);
  // Row 0 (the top) whole, then rows 1 and 2 as one rectangle of their
  // left half; a run continues a rectangle only where both ends match.
  EXPECT_NE(ps.find("newpath\n0 3 8 1 _rp\n0 1 4 2 _rp\nclip newpath"), std::string::npos) << ps;
  // Nothing visible: an empty clip.
  std::string none =
      imagePage("/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 255]", samples(1, 12), false);
  EXPECT_NE(writePS(none, 2).find("newpath\n0 0 0 0 _rp\nclip newpath"), std::string::npos);
}

TEST(PSImages, ImagesInTheirOwnColourSpaces) {
  // From Level 2 an image in a space beyond the device ones is written in
  // that space with its samples as they are, and the interpreter shows what
  // the engine draws; at the separation levels a Separation image is
  // painted in its colorant.
  PdfWriter icc;
  int profile = icc.addStream("/N 3 /Alternate /DeviceRGB", "profile", false);
  const struct {
    const char *name;
    std::string pdf;
    const char *spaceText;
    // The engine's conversion of the CIE-based spaces is its own; the
    // interpreter's differs by a few levels.
    double minPsnr;
  } cases[] = {
      {"CalGray",
       imagePage("/ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>] "
                 "/BitsPerComponent 8",
                 samples(1, 1), true),
       "[/CIEBasedA <<", 20},
      {"CalRGB",
       imagePage("/ColorSpace [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] "
                 "/Matrix [0.4497 0.2446 0.0252 0.3163 0.672 0.1412 0.1845 0.0833 0.9227] >>] "
                 "/BitsPerComponent 8",
                 samples(3, 2), true),
       "[/CIEBasedABC <<", 20},
      {"ICCBased",
       imagePage("/ColorSpace [/ICCBased " + PdfWriter::ref(profile) + "] /BitsPerComponent 8",
                 samples(3, 3), true, "", &icc),
       "/DeviceRGB setcolorspace", 30},
      {"Indexed", indexedImage(), "[/Indexed /DeviceRGB 15", 30},
      // 16-bit samples as their high bytes, in their own space.
      {"16-bit ICCBased",
       imagePage("/ColorSpace [/ICCBased " + PdfWriter::ref(profile) + "] /BitsPerComponent 16",
                 deep(samples(3, 14)), true, "", &icc),
       "/DeviceRGB setcolorspace\n<<\n  /ImageType 1\n  /Width 8\n  /Height 6\n"
       "  /ImageMatrix [8 0 0 -6 0 6]\n  /BitsPerComponent 8\n",
       30},
      {"16-bit CalRGB",
       imagePage("/ColorSpace [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] "
                 "/Matrix [0.4497 0.2446 0.0252 0.3163 0.672 0.1412 0.1845 0.0833 0.9227] >>] "
                 "/BitsPerComponent 16",
                 deep(samples(3, 15)), true),
       "[/CIEBasedABC <<", 20},
      // DeviceN re-coded into its Lab alternate, decoded over its ranges.
      {"DeviceN over Lab", deviceNLabImage(), "  /Decode [0 100 -100 100 -100 100]\n", 20},
      {"Separation",
       imagePage("/ColorSpace [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                 "/C0 [0 0 0 0] /C1 [0.1 0.9 0 0] /N 1 >>] /BitsPerComponent 8",
                 samples(1, 5), true),
       "[/Separation", 0},
  };
  for (const auto &c : cases) {
    Raster own = pstest::ownRendering(c.pdf);
    for (int level : {2, 3, 4}) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      std::string ps = writePS(c.pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      const std::string body = ps.substr(ps.find("%%Page: "));
      bool separationOp = level == 3 && std::string(c.name) == "Separation";
      if (separationOp) {
        EXPECT_NE(body.find(" 0 0 (Spot)]\n<<\n"), std::string::npos) << body;
        EXPECT_NE(body.find(">>\n_ims\n"), std::string::npos);
      } else {
        EXPECT_NE(body.find(c.spaceText), std::string::npos) << body.substr(0, 600);
      }
      if (!haveGhostscript()) continue;
      Raster r;
      std::string log;
      ASSERT_TRUE(runGhostscript(ps, false, &r, &log, cmykLevel(level) ? "-dUseFastColor" : ""))
          << log;
      // The engine turns CMYK into RGB by a printing model of its own: the
      // Separation image is only run.
      if (c.minPsnr > 0) {
        ImageKind box = {c.name, nullptr, {10, 110}, {10, 80}};
        ignoreEdges(&r, own, box);
        EXPECT_GE(blockPsnr(r, own), c.minPsnr);
      }
    }
  }
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
}

TEST(PSImages, WritersStopAtTheImagesOwnSize) {
  // Decoded data far longer than the image's width x height samples: a
  // Flate stream of 8 x 6 RGB samples followed by 1 MB more, and a JPEG
  // 2000 stream of 4080 x 4080 samples (65,025 tiles, the first damaged)
  // drawn as an image of 255 x 255.  Every level writes the image's own
  // samples and no more.
  std::string longData = samples(3, 4) + std::string(1 << 20, '\x55');
  const struct {
    const char *name;
    std::string pdf;
    long long samples;
  } cases[] = {
      {"flate", imagePage("/ColorSpace /DeviceRGB /BitsPerComponent 8", longData, true),
       kW * kH * 3},
      {"jpx", readFile(fixture("jpx-tiles.pdf")), 255 * 255 * 3},
  };
  for (const auto &c : cases) {
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      std::string ps = writePS(c.pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      // Hex digits of four components a sample at most, and the prolog.
      EXPECT_LT(static_cast<long long>(ps.size()), c.samples / 3 * 4 * 2 + 40000);
    }
  }
}

TEST(PSImages, DamagedStoredDataLeaveTheRestOfThePage) {
  // Flate data whose first block has the reserved type: written as stored
  // at Level 3 (with the forms setting on, into the image's data array),
  // where the interpreter's decode filter fails on them.  The image shows
  // what it can, and the square drawn after it is still there.
  PdfWriter w;
  int image = w.addStream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 6 /ColorSpace "
      "/DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
      std::string("\x78\x9c\x07\xef\xbf\xbd\x00\x00", 8));
  std::string pdf = w.finishOnePage("<< /XObject << /Im " + PdfWriter::ref(image) + " >> >>",
                                    "0.8 0.9 1 rg 0 0 120 90 re f q 100 0 0 70 10 10 cm /Im Do Q "
                                    "0 0.5 0 rg 50 40 20 10 re f",
                                    120, 90);
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
  ensureConfigured();
  struct Off {
    ~Off() { currentEngineSettings().get()->setPSForms(false); }
  } off;
  for (bool arrays : {false, true}) {
    currentEngineSettings().get()->setPSForms(arrays);
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(std::to_string(level) + (arrays ? " with data arrays" : ""));
      std::string ps = writePS(pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      if (arrays && level == 4) {
        EXPECT_NE(ps.find("ImData_" + std::to_string(image) + "_0 0\n"), std::string::npos);
      }
      Raster r;
      std::string log;
      ASSERT_TRUE(pstest::interpretedPage(ps, level, 120, 90, &r, &log)) << log;
      EXPECT_TRUE(pstest::shows(level, r.at(60, 45), 0, 128, 0));
    }
  }
}

}  // namespace

// tavi render FILE OUT [--pages RANGE] [--dpi N] [--rotate R] [--format F]
// tavi render FILE PAGE OUT [...]
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "PageImage.h"
#include "PageRange.h"
#include "tavi.h"

namespace {

// The largest bitmap the renderer makes (the library's page-bitmap budget).
const double kMaxBitmapBytes = 1024.0 * 1024 * 1024;

// Where OUT holds the page number: "%d" or "%0Nd".  npos when nowhere.
size_t findPagePlaceholder(const std::string &out, size_t *length, int *width) {
  // The scan stops one short of the end because a placeholder needs at least one character after
  // the percent sign.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '%') continue;
    size_t j = i + 1;
    int w = 0;
    if (out[j] == '0') {
      ++j;
      // Reading stops once w reaches 10, which keeps the width at 99 or less and rules out
      // overflow. In "%0100d" it stops after "10", finds another digit instead of the d, and the
      // text is not taken as a placeholder.
      while (j < out.size() && out[j] >= '0' && out[j] <= '9' && w < 10)
        w = w * 10 + (out[j++] - '0');
    }
    // The length covers the whole placeholder: "%d" gives length 2 and width 0, "%03d" gives
    // length 4 and width 3.
    if (j < out.size() && out[j] == 'd') {
      *length = j + 1 - i;
      *width = w;
      return i;
    }
  }
  return std::string::npos;
}

// Replaces the first placeholder only; later ones stay in the name as they are. Page 7 with
// "p%03d.png" gives "p007.png", and page 1234 keeps all its digits. A name without a placeholder
// is returned unchanged.
std::string outputName(const std::string &out, int page) {
  size_t length = 0;
  int width = 0;
  size_t at = findPagePlaceholder(out, &length, &width);
  if (at == std::string::npos) return out;
  std::string number = std::to_string(page);
  if (static_cast<int>(number.size()) < width)
    number.insert(0, static_cast<size_t>(width) - number.size(), '0');
  return out.substr(0, at) + number + out.substr(at + length);
}

}  // namespace

// Arguments are settled first, then the document is opened, the page list is parsed against its
// page count, and every page size is checked before the first bitmap is made. A refusal thus comes
// before any output is written.
int runRender(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv,
                  {{"--pages", true}, {"--dpi", true}, {"--rotate", true}, {"--format", true}},
                  true))
    return refuse("render", args.error());
  if (args.help()) return commandHelp("render", false);
  std::vector<std::string> ops = args.operands();
  std::string pageText;
  // PAGE is parsed here only to reject text that is no number; parsePageRange later checks it
  // against the document. Erasing it leaves FILE and OUT at 0 and 1 in both forms.
  if (ops.size() == 3) {
    long page;
    if (!parseInt(ops[1], &page)) return refuse("render", "PAGE must be a number");
    if (args.has("--pages")) return refuse("render", "give PAGE or --pages, not both");
    pageText = ops[1];
    ops.erase(ops.begin() + 1);
  } else if (ops.size() == 2) {
    pageText = args.value("--pages", "1");
  } else {
    return refuse("render", "expected FILE and OUT");
  }
  // These refer into ops, so they are taken after the erase, and ops must not change from here on.
  const std::string &file = ops[0], &out = ops[1];

  double dpi = 72;
  // Written as !(dpi > 0) so that a NaN is refused as well.
  if (args.has("--dpi") && (!parseDouble(args.value("--dpi"), &dpi) || !(dpi > 0)))
    return refuse("render", "--dpi must be a positive number");
  long rotate = 0;
  if (args.has("--rotate") && (!parseInt(args.value("--rotate"), &rotate) || rotate % 90 != 0 ||
                               rotate < -100000 || rotate > 100000))
    return refuse("render", "--rotate must be a multiple of 90");
  // The remainder of a negative number is negative in C++, hence the added turn: -90 becomes 270
  // and 450 becomes 90.
  rotate = ((rotate % 360) + 360) % 360;

  ImageFormat format = ImageFormat::kPng;
  // A named format wins over the extension of OUT. With "-" there is no extension to go by, and
  // PNG stays the default.
  if (args.has("--format")) {
    if (!imageFormatFromName(args.value("--format"), &format))
      return refuse("render",
                    "unknown format '" + args.value("--format") + "' (png, bmp, ppm or pam)");
  } else if (out != "-" && !imageFormatFromPath(out, &format)) {
    return refuse("render", "cannot tell the image format from '" + out +
                                "': use .png, .bmp, .ppm or .pam, or --format");
  }

  TVD_HANDLE doc = openPagedDocument(file, args);
  if (!doc) return 1;
  std::vector<int> pages;
  std::string error;
  if (!parsePageRange(pageText, TVD_GetPageCount(doc), &pages, &error)) {
    TVD_Close(doc);
    return refuse("render", error);
  }
  size_t length;
  int width;
  // Without a placeholder, several pages would all get the same file name.
  if (pages.size() > 1 && out != "-" &&
      findPagePlaceholder(out, &length, &width) == std::string::npos) {
    TVD_Close(doc);
    return refuse("render", "OUT needs %d (or %0Nd) for the page number of each page");
  }
  // Every page's bitmap must be one the renderer can make, before any is
  // written: at least a pixel each way, and within the bitmap budget (its
  // rows padded to 4 bytes twice over, with the alpha plane).
  for (int p : pages) {
    // Starting from zero means that a size left unfilled fails the one-pixel test below.
    TVD_SIZE pt = {0, 0};
    TVD_GetPageSizeEx(doc, p, 72.0f, &pt);
    double w = std::floor(pt.cx * dpi / 72), h = std::floor(pt.cy * dpi / 72);
    std::string at = "page " + std::to_string(p) + " at " + args.value("--dpi", "72") + " dpi";
    const char *why = nullptr;
    // The negated test also catches NaN. The budget sum is (7w + 8) * h bytes: 10000 by 10000
    // pixels needs about 700 million and passes, 13000 by 13000 needs about 1183 million and is
    // refused.
    if (!(w >= 1 && h >= 1))
      why = " is smaller than a pixel";
    else if (w > 1e6 || h > 1e6 || (2 * (3 * w + 4) + w) * h > kMaxBitmapBytes)
      why = " is too large to render";
    if (why) {
      TVD_Close(doc);
      fprintf(stderr, "tavi: %s%s\n", at.c_str(), why);
      return 1;
    }
  }
  // A page that fails sets the status to 1, but the remaining pages are still tried.
  int status = 0;
  for (int p : pages) {
    HBITMAP bm =
        TVD_GetPageBitmap(doc, nullptr, p, static_cast<int>(rotate), static_cast<float>(dpi));
    if (!bm) {
      reportLibraryError("page " + std::to_string(p), TVD_GetLastError());
      status = 1;
      continue;
    }
    std::string name = out == "-" ? out : outputName(out, p);
    if (!writePageImage(bm, name, format, dpi, &error)) {
      fprintf(stderr, "tavi: %s\n", error.c_str());
      status = 1;
    }
    // Reached after a failed write too, so each bitmap is released before the next page is
    // rendered.
    TVD_ReleasePageBitmap(bm);
  }
  TVD_Close(doc);
  return status;
}

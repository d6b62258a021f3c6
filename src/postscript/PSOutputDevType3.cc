// Type 3 fonts as PostScript Type 3 fonts: each glyph procedure runs once
// through a sub-page interpreter whose output is captured as the body of a
// procedure in the font's CharProcs, keyed by character code, and strings
// in the font are then shown like those of any other font.
#include <string>
#include <utility>
#include <vector>

#include "content/ContentInterpreter.h"
#include "content/GraphicsState.h"
#include "font/Gfx8BitFont.h"
#include "font/GfxFont.h"
#include "pdf/PdfObject.h"
#include "postscript/PSOutputDev.h"

namespace {

// The glyph procedures of one font together: fonts past this are drawn by
// running their procedures at each glyph.
constexpr size_t kMaxType3FontBytes = 4 << 20;

}  // namespace

PSOutputDev::FontSetup PSOutputDev::setupType3Font(Gfx8BitFont *font, const std::string &name) {
  FontSetup setup;
  setup.name = name;
  setup.type3 = true;
  PdfDictionary *charProcs = font->getCharProcs();
  if (capture_ || !charProcs) return setup;
  // The glyphs are captured between the strings of a page: a text clip
  // being collected is kept aside meanwhile.
  bool heldClipPending = textClipPending_;
  textClipPending_ = false;

  std::string procs;
  int count = 0;
  bool failed = false;
  char **encoding = font->getEncoding();
  for (int code = 0; code < 256 && !failed; ++code) {
    ScopedPdfObject procRef, proc;
    procRef.initNull();
    if (encoding[code]) charProcs->lookupNF(encoding[code], &procRef);
    font->getCharProc(code, &proc);
    if (!proc.isStream()) continue;
    std::string glyph;
    capture_ = &glyph;
    captureFailed_ = false;
    captureColor_ = false;
    captureCached_ = false;
    captureHasWidth_ = false;
    double shows = countingProcedureShows([&] {
      MatrixMark mark = beginSubContent();
      {
        const double box[4] = {0, 0, 1, 1};
        ContentInterpreter sub(xref_, this, font->getResources(), box, nullptr, nullptr, nullptr);
        sub.drawContent(&proc, false, &procRef);
      }
      endSubContent(mark);
    });
    if (shows > 0) {
      setup.glyphTileShows.resize(256, 0);
      setup.glyphTileShows[code] = shows;
    }
    capture_ = nullptr;
    if (captureFailed_) {
      failed = true;
      break;
    }
    // The glyph's own state changes end with it: its width line comes
    // first, then the body between "q" and "Q".
    size_t bodyStart = 0;
    if (!captureHasWidth_) {
      glyph = "0 0 setcharwidth\n" + glyph;
    }
    bodyStart = glyph.find('\n') + 1;
    glyph = glyph.substr(0, bodyStart) + "q\n" + glyph.substr(bodyStart) + "Q\n";
    procs += std::to_string(code) + " {\n" + glyph + "} def\n";
    ++count;
    if (procs.size() > kMaxType3FontBytes) failed = true;
  }
  textClipPending_ = heldClipPending;
  if (failed) return setup;

  const double *fm = font->getFontMatrix();
  const double *bbox = font->getFontBBox();
  std::string def = "10 dict begin\n/FontType 3 def\n/FontMatrix [";
  for (int i = 0; i < 6; ++i) def += num(fm[i]) + (i < 5 ? " " : "] def\n");
  def += "/FontBBox [";
  for (int i = 0; i < 4; ++i) def += num(bbox[i]) + (i < 3 ? " " : "] def\n");
  def +=
      "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for\n"
      "/CharProcs " +
      std::to_string(count + 1) + " dict def\nCharProcs begin\n";
  beginFontResource(name);
  write(def);
  write(procs);
  write(
      "end\n"
      "/BuildChar { exch /CharProcs get exch 2 copy known\n"
      "  { get exec } { pop pop 0 0 setcharwidth } ifelse } bind def\n"
      "currentdict end\n/" +
      name + " exch definefont pop\n");
  endFontResource();
  setup.usable = true;
  return setup;
}

void PSOutputDev::type3SetWidth(GraphicsState *, double wx, double wy) {
  if (!capture_ || captureHasWidth_) return;
  captureHasWidth_ = true;
  capture_->insert(0, num(wx) + " " + num(wy) + " setcharwidth\n");
}

void PSOutputDev::type3SetWidthAndBBox(GraphicsState *, double wx, double wy, double llx,
                                       double lly, double urx, double ury) {
  if (!capture_ || captureHasWidth_) return;
  captureHasWidth_ = true;
  // A cached glyph is a shape: it takes the colour of the text.
  captureCached_ = true;
  captureColor_ = false;
  capture_->insert(0, num(wx) + " " + num(wy) + " " + num(llx) + " " + num(lly) + " " + num(urx) +
                          " " + num(ury) + " setcachedevice\n");
}

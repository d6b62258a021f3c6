// The font listing device: draws nothing, but at the first visible
// character after each font change reports every distinct font of the pages
// it is run over once to the host's callback, with its flag word, the
// substitute that stands in for a font that is not embedded, and the page
// where the font was first met.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "content/OutputDev.h"
#include "tavi.h"

class GfxFont;

// Bits of the flag word reported for a font.
enum FontListFlags : uint32_t {
  fontListFirstFamily = 0x1,   // Type 1 programs, CID Type 0, CID Type 2 outside OpenType
  fontListSecondFamily = 0x2,  // TrueType and OpenType programs
  fontListEmbedded = 0x4,
  fontListSubset = 0x8,  // the name carried a subset tag, removed
  fontListComposite = 0x10,
  fontListEncodingKind0 = 0x100  // shifted left by the encoding kind (0 to 4)
};

class FontOutputDev : public OutputDev {
 public:
  FontOutputDev(TVD_FontListCallback callback, void *data);
  ~FontOutputDev() override;

  // The abort callback of page display (data is the device): the callback's
  // last answer, so a stop also ends the page being interpreted.
  static int abortCheck(void *data);
  bool stopRequested() const { return stop_ != 0; }

  bool isUpsideDown() override { return true; }
  bool wantsDrawChar() override { return true; }
  bool wantsType3Interpretation() override { return false; }

  void startPage(int pageNum, GraphicsState *state) override;
  void restoreState(GraphicsState *state) override;
  void updateAll(GraphicsState *state) override;
  void updateFont(GraphicsState *state) override;
  void drawChar(GraphicsState *state, double x, double y, double dx, double dy, double originX,
                double originY, uint32_t code, int nBytes, const uint32_t *u, int uLen) override;

  // True when the pair of name and flag word is new (it is then known).
  bool addFont(const std::string &name, uint32_t flags);

  // The flag word of a font, without the subset bit.
  static uint32_t fontFlags(const GfxFont *font);
  // The substitute text of a file path: its last component (either slash is
  // a separator) cut at its first point.
  static std::string substituteName(const std::string &path);
  // The substitute kind of an external font file by its extension: 2 for
  // "ttf", "otf", "ttc", else 1.
  static int externalFileKind(const std::string &path);

 private:
  void noteFontChange();
  void collectFont(GraphicsState *state);

  struct Entry {
    uint32_t flags;
    std::set<std::string> names;
  };

  TVD_FontListCallback callback_;
  void *data_;
  int stop_;
  int fontChanged_;
  std::vector<Entry> known_;  // ascending flag words
  int page_;
};

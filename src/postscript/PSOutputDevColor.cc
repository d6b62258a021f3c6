// Colour spaces as PostScript colour spaces.  Device spaces are written by
// name, the CIE-based ones as CIEBasedA/CIEBasedABC dictionaries (a Lab
// space decodes L*a*b* into XYZ itself), an ICC-based space as its
// alternate, Indexed with its palette in hexadecimal, Separation and DeviceN
// with their tint transforms as procedures.  A palette over DeviceN is
// converted through the tint transform here, so the printer sees an Indexed
// space over the DeviceN space's alternate.
//
// Everything the document names (colorants) is written as an escaped string
// and every number through the safe number writer, so no document text
// becomes PostScript code.
#include <cmath>
#include <cstdio>
#include <string>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/GfxFixedColor.h"
#include "content/GraphicsState.h"
#include "util/GString.h"
#include "postscript/PSOutputDev.h"

namespace {

// Colour spaces nest no deeper than the engine parses them.
constexpr int kMaxSpaceDepth = gfxCSMaxDepth + 2;

double unitValue(int fixed) {
  return gfxFixedToDouble(fixed);
}

std::string hexByte(int v) {
  char buf[4];
  std::snprintf(buf, sizeof(buf), "%02x", v & 0xff);
  return buf;
}

std::string points(double x, double y, double z) {
  std::string s = "[";
  s += PSOutputDev::num(x);
  s += ' ';
  s += PSOutputDev::num(y);
  s += ' ';
  s += PSOutputDev::num(z);
  s += ']';
  return s;
}

bool spaceWritable(GfxColorSpace *space, int depth) {
  if (!space || depth > kMaxSpaceDepth) return false;
  switch (space->kind()) {
    case gfxCSICCBased:
      return spaceWritable(static_cast<GfxICCBasedColorSpace *>(space)->getAlt(), depth + 1);
    case gfxCSIndexed: {
      auto *indexed = static_cast<GfxIndexedColorSpace *>(space);
      return indexed->getLookup() && spaceWritable(indexed->getBase(), depth + 1);
    }
    case gfxCSSeparation: {
      auto *sep = static_cast<GfxSeparationColorSpace *>(space);
      return sep->getName() && spaceWritable(sep->getAlt(), depth + 1) &&
             PSOutputDev::functionWritable(sep->getFunc());
    }
    case gfxCSDeviceN: {
      auto *devn = static_cast<GfxDeviceNColorSpace *>(space);
      return spaceWritable(devn->getAlt(), depth + 1) &&
             PSOutputDev::functionWritable(devn->getTintTransformFunc());
    }
    default:
      return true;
  }
}

}  // namespace

bool PSOutputDev::colorSpaceWritable(GfxColorSpace *space) {
  return spaceWritable(space, 0);
}

void PSOutputDev::recordProcessColors(double c, double m, double y, double k) {
  if (c > 0) processColors_ |= 1;
  if (m > 0) processColors_ |= 2;
  if (y > 0) processColors_ |= 4;
  if (k > 0) processColors_ |= 8;
}

void PSOutputDev::registerCustomColor(GfxSeparationColorSpace *space) {
  if (!space || !space->getName()) return;
  std::string name(space->getName()->getCString(), space->getName()->getLength());
  for (const CustomColor &cc : customColors_) {
    if (cc.name == name) return;
  }
  GfxFixedColor full;
  full.c[0] = 0x10000;
  GfxFixedCMYK cmyk;
  space->toCMYK(&full, &cmyk);
  customColors_.push_back(
      {name, unitValue(cmyk.c), unitValue(cmyk.m), unitValue(cmyk.y), unitValue(cmyk.k)});
}

bool PSOutputDev::writeColorSpace(GfxColorSpace *space, bool withTransform, bool recordColors) {
  if (!colorSpaceWritable(space)) return false;
  std::string text;
  if (!colorSpaceText(space, withTransform, recordColors, &text)) return false;
  write(text);
  return true;
}

bool PSOutputDev::colorSpaceText(GfxColorSpace *space, bool withTransform, bool recordColors,
                                 std::string *out) {
  const char *transform = withTransform ? " {}" : "";
  switch (space->kind()) {
    case gfxCSDeviceGray:
      *out += "/DeviceGray";
      *out += transform;
      if (recordColors) processColors_ |= 8;
      return true;

    case gfxCSCalGray: {
      auto *cs = static_cast<GfxCalGrayColorSpace *>(space);
      *out += "[/CIEBasedA <<\n";
      *out += " /DecodeA {" + num(cs->gamma_) + " exp} bind\n";
      *out += " /MatrixA " + points(cs->whiteX_, cs->whiteY_, cs->whiteZ_) + "\n";
      *out += " /WhitePoint " + points(cs->whiteX_, cs->whiteY_, cs->whiteZ_) + "\n";
      *out += " /BlackPoint " + points(cs->blackX_, cs->blackY_, cs->blackZ_) + "\n";
      *out += ">>]";
      *out += transform;
      if (recordColors) processColors_ |= 8;
      return true;
    }

    case gfxCSDeviceRGB:
      *out += "/DeviceRGB";
      *out += transform;
      if (recordColors) processColors_ |= 15;
      return true;

    case gfxCSCalRGB: {
      auto *cs = static_cast<GfxCalRGBColorSpace *>(space);
      *out += "[/CIEBasedABC <<\n";
      *out += " /DecodeABC [{" + num(cs->gammaR_) + " exp} bind {" + num(cs->gammaG_) +
              " exp} bind {" + num(cs->gammaB_) + " exp} bind]\n";
      *out += " /MatrixABC [";
      for (int i = 0; i < 9; ++i) {
        if (i) *out += ' ';
        *out += num(cs->mat_[i]);
      }
      *out += "]\n";
      *out += " /WhitePoint " + points(cs->whiteX_, cs->whiteY_, cs->whiteZ_) + "\n";
      *out += " /BlackPoint " + points(cs->blackX_, cs->blackY_, cs->blackZ_) + "\n";
      *out += ">>]";
      *out += transform;
      if (recordColors) processColors_ |= 15;
      return true;
    }

    case gfxCSDeviceCMYK:
      *out += "/DeviceCMYK";
      *out += transform;
      if (recordColors) processColors_ |= 15;
      return true;

    case gfxCSLab: {
      auto *cs = static_cast<GfxLabColorSpace *>(space);
      *out += "[/CIEBasedABC <<\n";
      *out += " /RangeABC [0 100 " + num(cs->aMin_) + " " + num(cs->aMax_) + " " + num(cs->bMin_) +
              " " + num(cs->bMax_) + "]\n";
      *out += " /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n";
      *out += " /MatrixABC [1 1 1 1 0 0 0 0 -1]\n";
      *out += " /DecodeLMN\n";
      const double white[3] = {cs->whiteX_, cs->whiteY_, cs->whiteZ_};
      for (int i = 0; i < 3; ++i) {
        *out += i == 0 ? "   [{dup 6 29 div ge {dup dup mul mul}\n"
                       : "    {dup 6 29 div ge {dup dup mul mul}\n";
        *out += "     {4 29 div sub 108 841 div mul } ifelse " + num(white[i]) + " mul} bind" +
                (i == 2 ? "]\n" : "\n");
      }
      *out += " /WhitePoint " + points(cs->whiteX_, cs->whiteY_, cs->whiteZ_) + "\n";
      *out += " /BlackPoint " + points(cs->blackX_, cs->blackY_, cs->blackZ_) + "\n";
      *out += ">>]";
      *out += transform;
      if (recordColors) processColors_ |= 15;
      return true;
    }

    case gfxCSICCBased:
      return colorSpaceText(static_cast<GfxICCBasedColorSpace *>(space)->getAlt(), withTransform,
                            recordColors, out);

    case gfxCSIndexed: {
      auto *cs = static_cast<GfxIndexedColorSpace *>(space);
      GfxColorSpace *base = cs->getBase();
      int hival = cs->getIndexHigh();
      int baseComps = base->componentCount();
      const unsigned char *lookup = cs->getLookup();
      *out += "[/Indexed ";
      if (!colorSpaceText(base, false, false, out)) return false;
      // A palette's bytes are read as its components scaled to 0..1.  A Lab
      // palette (of a Lab base, or converted into a DeviceN space's Lab
      // alternate) is looked up through a procedure that maps its bytes to
      // the Lab ranges instead: a Lab space written for 0..1 components is
      // not rendered as Lab by every interpreter.
      GfxLabColorSpace *lab = nullptr;
      if (base->kind() == gfxCSLab) {
        lab = static_cast<GfxLabColorSpace *>(base);
      } else if (base->kind() == gfxCSDeviceN &&
                 static_cast<GfxDeviceNColorSpace *>(base)->getAlt()->kind() == gfxCSLab) {
        lab = static_cast<GfxLabColorSpace *>(static_cast<GfxDeviceNColorSpace *>(base)->getAlt());
      }
      *out += " " + std::to_string(hival) + (lab ? " {3 mul <\n" : " <\n");

      // A palette over DeviceN is written in the DeviceN space's alternate:
      // each entry's components run through the tint transform here.
      GfxDeviceNColorSpace *devn = nullptr;
      GfxColorSpace *alt = nullptr;
      int altComps = 0;
      double low[gfxColorMaxComps], range[gfxColorMaxComps];
      if (base->kind() == gfxCSDeviceN) {
        devn = static_cast<GfxDeviceNColorSpace *>(base);
        alt = devn->getAlt();
        altComps = alt->componentCount();
        base->defaultRanges(low, range, hival);
      }
      std::string line = "  ";
      for (int j = 0; j <= hival; ++j) {
        const unsigned char *entry = lookup + static_cast<size_t>(j) * baseComps;
        if (devn) {
          double in[funcMaxInputs] = {0}, result[funcMaxOutputs] = {0};
          for (int k = 0; k < baseComps && k < funcMaxInputs; ++k) {
            in[k] = low[k] + (entry[k] / 255.0) * range[k];
          }
          devn->getTintTransformFunc()->transform(in, result);
          if (alt->kind() == gfxCSLab) {
            auto *lab = static_cast<GfxLabColorSpace *>(alt);
            double aw = lab->aMax_ - lab->aMin_, bw = lab->bMax_ - lab->bMin_;
            result[0] /= 100;
            result[1] = aw == 0 ? 0 : (result[1] - lab->aMin_) / aw;
            result[2] = bw == 0 ? 0 : (result[2] - lab->bMin_) / bw;
          }
          for (int k = 0; k < altComps && k < funcMaxOutputs; ++k) {
            double v = result[k] * 255 + 0.5;
            int b = std::isfinite(v) ? (v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v)) : 0;
            line += hexByte(b);
          }
        } else {
          for (int k = 0; k < baseComps; ++k) line += hexByte(entry[k]);
        }
        if (recordColors) {
          GfxFixedColor color;
          color.c[0] = j << 16;
          GfxFixedCMYK cmyk;
          cs->toCMYK(&color, &cmyk);
          recordProcessColors(unitValue(cmyk.c), unitValue(cmyk.m), unitValue(cmyk.y),
                              unitValue(cmyk.k));
        }
        if (j % 8 == 7 || j == hival) {
          *out += line + "\n";
          line = "  ";
        }
      }
      if (lab) {
        *out += "> exch 3 getinterval {} forall 3 -1 roll 255 div 100 mul 3 -1 roll 255 div " +
                num(lab->aMax_ - lab->aMin_) + " mul " + num(lab->aMin_) +
                " add 3 -1 roll 255 div " + num(lab->bMax_ - lab->bMin_) + " mul " +
                num(lab->bMin_) + " add} bind]";
      } else {
        *out += ">]";
      }
      *out += transform;
      return true;
    }

    case gfxCSSeparation: {
      auto *cs = static_cast<GfxSeparationColorSpace *>(space);
      *out += "[/Separation " +
              stringLiteral(std::string(cs->getName()->getCString(), cs->getName()->getLength())) +
              " ";
      if (!colorSpaceText(cs->getAlt(), false, false, out)) return false;
      *out += "\n";
      if (!functionText(cs->getFunc(), out)) return false;
      *out += "]";
      *out += transform;
      if (recordColors) registerCustomColor(cs);
      return true;
    }

    case gfxCSDeviceN: {
      auto *cs = static_cast<GfxDeviceNColorSpace *>(space);
      if (!colorSpaceText(cs->getAlt(), false, recordColors, out)) return false;
      if (withTransform) {
        *out += " ";
        if (!functionText(cs->getTintTransformFunc(), out)) return false;
      }
      return true;
    }

    default:
      // A Pattern space is set by the pattern fill itself.
      return true;
  }
}

namespace {

double clampedUnit(int fixed) {
  double v = gfxFixedToDouble(fixed);
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

// A colour component to four decimals: finer steps do not print.
std::string cnum(double v) {
  return PSOutputDev::num(std::round(v * 10000) / 10000);
}

}  // namespace

// The colour lines by level: gray at Level 1, CMYK at Level 1 separation,
// the colour's own components at Levels 2 and 3 (its space set by "cs" or
// "CS"), and at the separation levels CMYK or, for a Separation space, its
// spot colour at the tint.  The colours the separation levels write are
// recorded for the trailer.
std::string PSOutputDev::colorLine(GraphicsState *state, bool fill, bool record) {
  GfxColorSpace *space = fill ? state->fillColorSpace : state->strokeColorSpace;
  const GfxFixedColor *color = fill ? &state->fillColor : &state->strokeColor;
  if (!space || space->kind() == gfxCSPattern) return "";
  if (level_ == psLevel1) {
    int gray = 0;
    space->toGray(color, &gray);
    return cnum(clampedUnit(gray)) + (fill ? " g\n" : " G\n");
  }
  if (separations()) {
    if (level_ != psLevel1Sep && space->kind() == gfxCSSeparation) {
      auto *sep = static_cast<GfxSeparationColorSpace *>(space);
      GfxFixedColor full;
      full.c[0] = 0x10000;
      GfxFixedCMYK cmyk;
      sep->toCMYK(&full, &cmyk);
      if (record) registerCustomColor(sep);
      return cnum(clampedUnit(color->c[0])) + " " + cnum(clampedUnit(cmyk.c)) + " " +
             cnum(clampedUnit(cmyk.m)) + " " + cnum(clampedUnit(cmyk.y)) + " " +
             cnum(clampedUnit(cmyk.k)) + " " +
             stringLiteral(std::string(sep->getName()->getCString(), sep->getName()->getLength())) +
             (fill ? " ck\n" : " CK\n");
    }
    GfxFixedCMYK cmyk;
    space->toCMYK(color, &cmyk);
    double c = clampedUnit(cmyk.c), m = clampedUnit(cmyk.m), y = clampedUnit(cmyk.y),
           k = clampedUnit(cmyk.k);
    if (record) recordProcessColors(c, m, y, k);
    return cnum(c) + " " + cnum(m) + " " + cnum(y) + " " + cnum(k) + (fill ? " k\n" : " K\n");
  }
  std::string out = "[";
  if (colorSpaceWritable(space)) {
    for (int i = 0; i < space->componentCount() && i < gfxColorMaxComps; ++i) {
      if (i) out += ' ';
      out += cnum(gfxFixedToDouble(color->c[i]));
    }
  } else {
    // A tint transform the printer cannot run: the space was set as RGB.
    GfxFixedRGB rgb;
    space->toRGB(color, &rgb);
    out +=
        cnum(clampedUnit(rgb.r)) + " " + cnum(clampedUnit(rgb.g)) + " " + cnum(clampedUnit(rgb.b));
  }
  return out + (fill ? "] sc\n" : "] SC\n");
}

std::string PSOutputDev::colorOperator(GraphicsState *state, bool fill, bool noteUse) {
  if (noteUse && formUse_) noteFormUse(state, fill ? FormUse::kFill : FormUse::kStroke);
  if (!colorsWritable()) return "";
  return fill ? "fCol\n" : "sCol\n";
}

void PSOutputDev::updateFillColorSpace(GraphicsState *state) {
  if (level_ != psLevel2 && level_ != psLevel3) return;
  GfxColorSpace *space = state->fillColorSpace;
  if (capture_ && !captureCached_) captureColor_ = true;
  if (!space || space->kind() == gfxCSPattern || !colorsWritable()) return;
  std::string out;
  if (colorSpaceWritable(space) && colorSpaceText(space, true, false, &out)) {
    write(out + " cs\n");
  } else {
    write("/DeviceRGB {} cs\n");
  }
}

void PSOutputDev::updateStrokeColorSpace(GraphicsState *state) {
  if (level_ != psLevel2 && level_ != psLevel3) return;
  GfxColorSpace *space = state->strokeColorSpace;
  if (capture_ && !captureCached_) captureColor_ = true;
  if (!space || space->kind() == gfxCSPattern || !colorsWritable()) return;
  std::string out;
  if (colorSpaceWritable(space) && colorSpaceText(space, true, false, &out)) {
    write(out + " CS\n");
  } else {
    write("/DeviceRGB {} CS\n");
  }
}

// A glyph of d0 shows the text's colour until it sets one of its own; one
// of d1, and an uncoloured pattern cell, never set a colour.
void PSOutputDev::updateFillColor(GraphicsState *state) {
  if (capture_ && !captureCached_) captureColor_ = true;
  if (!colorsWritable()) return;
  write(colorLine(state, true, true));
}

void PSOutputDev::updateStrokeColor(GraphicsState *state) {
  if (capture_ && !captureCached_) captureColor_ = true;
  if (!colorsWritable()) return;
  write(colorLine(state, false, true));
}

void PSOutputDev::updateFillOverprint(GraphicsState *state) {
  if (level_ < psLevel2 || !colorsWritable()) return;
  write(state->fillOverprint ? "true op\n" : "false op\n");
}

void PSOutputDev::updateStrokeOverprint(GraphicsState *state) {
  if (level_ < psLevel2 || !colorsWritable()) return;
  write(state->strokeOverprint ? "true OP\n" : "false OP\n");
}

void PSOutputDev::updateFlatness(GraphicsState *state) {
  int flatness = state->flatness < 0 ? 0 : state->flatness > 100 ? 100 : state->flatness;
  write(std::to_string(flatness) + " i\n");
}

// Transfer functions run in the printer: an inverting one prints inverted.
// A function that cannot be written leaves the identity in force.
void PSOutputDev::updateTransfer(GraphicsState *state) {
  Function **funcs = state->transfer;
  if (!funcs[0]) {
    write("{} settransfer\n");
    return;
  }
  std::string text;
  bool ok = true;
  if (funcs[1] && funcs[2] && funcs[3]) {
    if (level_ >= psLevel2) {
      for (int i = 0; i < 4 && ok; ++i) ok = functionText(funcs[i], &text);
      text += "setcolortransfer\n";
    } else {
      ok = functionText(funcs[3], &text);
      text += "settransfer\n";
    }
  } else {
    ok = functionText(funcs[0], &text);
    text += "settransfer\n";
  }
  write(ok ? text : "{} settransfer\n");
}

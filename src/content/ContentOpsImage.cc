// Image XObjects and inline images.
//
// drawImage reads the image dictionary, builds the colour space and the
// ImageColorDecoder and hands the device the still unread stream through
// one of the four image calls.  An inline image
//
//   BI /W 16 /H 2 /IM true ID <4 bytes of data> EI
//
// gets its dictionary from the content itself; its data is an embedded
// stream over the content stream.  After the device has read what it wants,
// the content is skipped up to "EI".  Inside a hidden optional-content
// section the image is not drawn, but its data is consumed exactly as a
// device that skips it would, so that the data is never read as content.
#include <cstring>
#include <memory>

#include "content/ContentInterpreter.h"
#include "content/GfxColorSpace.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "content/ResourceScope.h"
#include "pdf/PdfParser.h"
#include "pdf/PdfTokenizer.h"
#include "stream/EmbedStream.h"
#include "stream/FilterFactory.h"
#include "stream/Stream.h"
#include "stream/jpx/JPXStream.h"
#include "util/GMem.h"

namespace {

// The value of the full key, or of the abbreviated one (used by inline
// images) when the full key is absent or null.
PdfObject *lookupImageKey(PdfDictionary *dict, const char *key, const char *shortKey,
                          PdfObject *obj) {
  dict->lookup(key, obj);
  if (obj->isNull() && shortKey) {
    obj->free();
    dict->lookup(shortKey, obj);
  }
  return obj;
}

bool lookupImageInt(PdfDictionary *dict, const char *key, const char *shortKey, int *value) {
  ScopedPdfObject obj;
  bool ok = lookupImageKey(dict, key, shortKey, &obj)->isInt();
  if (ok) *value = obj.getInt();
  obj.free();
  return ok;
}

// A mask's /Decode: an array starting with 1 inverts, an absent one does
// not; any other value makes the mask unusable.
bool readMaskInvert(PdfDictionary *dict, bool *invert) {
  ScopedPdfObject obj;
  lookupImageKey(dict, "Decode", "D", &obj);
  bool ok = true;
  *invert = false;
  if (obj.isArray()) {
    ScopedPdfObject first;
    if (obj.arrayGet(0, &first)->isInt() && first.getInt() == 1) *invert = true;
    first.free();
  } else if (!obj.isNull()) {
    ok = false;
  }
  obj.free();
  return ok;
}

}  // namespace

void ContentInterpreter::addImageWeight(int width, int height) {
  int64_t weight = static_cast<int64_t>(width) * height;
  opCounter_ += weight > 1000 ? 1000 : weight < 0 ? 0 : static_cast<int>(weight);
}

// A colour space named in the image dictionary: a name the resources define
// is replaced by their entry.  Null when absent or unusable.
GfxColorSpace *ContentInterpreter::parseImageColorSpace(PdfObject *csObj) {
  if (csObj->isName()) {
    ScopedPdfObject resObj;
    res_->lookupColorSpace(csObj->getName(), &resObj);
    if (!resObj.isNull()) {
      GfxColorSpace *cs = GfxColorSpace::parse(&resObj);
      resObj.free();
      return cs;
    }
    resObj.free();
  }
  return GfxColorSpace::parse(csObj);
}

// An image mask in a Pattern colour: the mask clips and the pattern fills
// the image's unit square.
bool ContentInterpreter::drawPatternFilledMask(Stream *str, int width, int height, bool invert,
                                               bool inlineImg) {
  if (state_->fillColorSpace->kind() != gfxCSPattern || !state_->fillPattern ||
      !out_->needsNonText()) {
    return false;
  }
  pushGraphicsState();
  if (!out_->beginImageMaskClip(state_, str, width, height, invert, inlineImg)) {
    popGraphicsState();
    return false;
  }
  state_->clearPath();
  GraphicsPath *path = state_->path;
  path->moveTo(0, 0);
  path->lineTo(1, 0);
  path->lineTo(1, 1);
  path->lineTo(0, 1);
  state_->closePath();
  fillWithPattern(false);
  state_->clearPath();
  out_->endImageMaskClip(state_);
  popGraphicsState();
  return true;
}

void ContentInterpreter::drawImage(PdfObject *ref, Stream *str, bool inlineImg, bool skipOnly) {
  int bits = 0, csMode = 0;
  str->getImageParameters(&bits, &csMode);
  PdfDictionary *dict = str->getDictionary();
  if (!dict) return;

  int width, height;
  if (!lookupImageInt(dict, "Width", "W", &width) || !lookupImageInt(dict, "Height", "H", &height))
    return;
  // Empty or negative sizes reach no device.
  if (width < 1 || height < 1) return;

  ScopedPdfObject obj;
  bool mask = false;
  lookupImageKey(dict, "ImageMask", "IM", &obj);
  if (obj.isBool()) {
    mask = obj.getBool();
  } else if (!obj.isNull()) {
    obj.free();
    return;
  }
  obj.free();

  if (bits == 0) {
    if (lookupImageKey(dict, "BitsPerComponent", "BPC", &obj)->isInt()) {
      bits = obj.getInt();
    } else if (mask) {
      bits = 1;
    } else {
      obj.free();
      return;
    }
    obj.free();
  }

  if (mask) {
    bool invert;
    if (bits != 1 || !readMaskInvert(dict, &invert)) return;
    if (skipOnly) {
      out_->OutputDev::drawImageMask(state_, ref, str, width, height, invert, inlineImg);
    } else if (!drawPatternFilledMask(str, width, height, invert, inlineImg)) {
      out_->drawImageMask(state_, ref, str, width, height, invert, inlineImg);
    }
    addImageWeight(width, height);
    return;
  }

  // A JPEG 2000 image may carry its opacity (/SMaskInData, or an opacity
  // channel in its channel definitions).  Without a /ColorSpace, a soft
  // mask in the data leaves the other channels for the colour.
  JPXStream *jpx = nullptr;
  int smaskInData = 0;
  if (str->getKind() == strJPX && !inlineImg && !skipOnly) {
    jpx = static_cast<JPXStream *>(str);
    lookupImageInt(dict, "SMaskInData", nullptr, &smaskInData);
  }
  std::unique_ptr<GfxColorSpace> cs;
  lookupImageKey(dict, "ColorSpace", "CS", &obj);
  if (obj.isNull() && jpx && smaskInData) {
    int nChannels = 0;
    jpx->findOpacityChannel(0, false, &nChannels);
    if (nChannels == 2 || nChannels == 4 || nChannels == 5)
      csMode = nChannels == 2 ? 1 : nChannels - 2;
  }
  if (!obj.isNull()) {
    cs.reset(parseImageColorSpace(&obj));
  } else if (csMode == 1) {
    cs = std::make_unique<GfxDeviceGrayColorSpace>();
  } else if (csMode == 2) {
    cs = std::make_unique<GfxDeviceRGBColorSpace>();
  } else if (csMode == 3) {
    cs = std::make_unique<GfxDeviceCMYKColorSpace>();
  }
  obj.free();
  if (!cs) return;

  lookupImageKey(dict, "Decode", "D", &obj);
  std::unique_ptr<ImageColorDecoder> owner = ImageColorDecoder::make(bits, &obj, cs.release());
  ImageColorDecoder *colorMap = owner.get();
  obj.free();
  if (!colorMap->isOk()) return;

  ScopedPdfObject maskObj, smaskObj;
  dict->lookup("Mask", &maskObj);
  dict->lookup("SMask", &smaskObj);
  bool drawn = false;

  // A JPEG 2000 image's opacity becomes the soft mask of its colour
  // channels, and channels beyond the colour never reach the colour map.
  int opacity = -1;
  if (jpx) {
    int nChannels = 0;
    int nColour = colorMap->getNumPixelComps();
    opacity = jpx->findOpacityChannel(nColour, smaskInData != 0, &nChannels);
    if (opacity >= 0 || nChannels > nColour) jpx->selectColourChannels(opacity, nColour);
  }

  if (smaskObj.isStream()) {
    // A soft mask wins over /Mask.  Inline images cannot carry one.
    PdfDictionary *maskDict = smaskObj.getStream()->getDictionary();
    int maskWidth, maskHeight, maskBits;
    std::unique_ptr<ImageColorDecoder> maskColorMap;
    if (!inlineImg && maskDict && lookupImageInt(maskDict, "Width", "W", &maskWidth) &&
        lookupImageInt(maskDict, "Height", "H", &maskHeight) &&
        lookupImageInt(maskDict, "BitsPerComponent", "BPC", &maskBits)) {
      lookupImageKey(maskDict, "ColorSpace", "CS", &obj);
      std::unique_ptr<GfxColorSpace> maskCS(obj.isNull() ? nullptr : parseImageColorSpace(&obj));
      obj.free();
      if (maskCS && maskCS->kind() == gfxCSDeviceGray) {
        lookupImageKey(maskDict, "Decode", "D", &obj);
        maskColorMap = ImageColorDecoder::make(maskBits, &obj, maskCS.release());
        obj.free();
      }
    }
    if (maskColorMap && maskColorMap->isOk()) {
      out_->drawSoftMaskedImage(state_, ref, str, width, height, colorMap, smaskObj.getStream(),
                                maskWidth, maskHeight, maskColorMap.get());
      drawn = true;
    }
  } else if (opacity >= 0) {
    std::unique_ptr<JPXStream> alpha(jpx->makeOpacityStream(opacity));
    ScopedPdfObject noDecode;
    noDecode.initNull();
    std::unique_ptr<ImageColorDecoder> maskColorMap =
        ImageColorDecoder::make(bits, &noDecode, new GfxDeviceGrayColorSpace());
    if (maskColorMap->isOk()) {
      out_->drawSoftMaskedImage(state_, ref, str, width, height, colorMap, alpha.get(), width,
                                height, maskColorMap.get());
      drawn = true;
    }
  } else if (maskObj.isArray()) {
    // Colour-key ranges: a minimum and a maximum per component, in sample
    // values at the image's own depth (the row readers compare 16-bit
    // samples at their full value).  A shorter array cannot describe the
    // key and is ignored.
    int nComps = colorMap->getNumPixelComps();
    int maskColors[2 * gfxColorMaxComps] = {};
    const int *ranges = nullptr;
    if (maskObj.arrayGetLength() >= 2 * nComps) {
      for (int i = 0; i < maskObj.arrayGetLength() && i < 2 * gfxColorMaxComps; ++i) {
        maskObj.arrayGet(i, &obj);
        maskColors[i] = obj.isInt()   ? obj.getInt()
                        : obj.isNum() ? gfxSaturateToInt(obj.getNum())
                                      : 0;
        obj.free();
      }
      ranges = maskColors;
    }
    if (skipOnly) {
      out_->OutputDev::drawImage(state_, ref, str, width, height, colorMap, ranges, inlineImg);
    } else {
      out_->drawImage(state_, ref, str, width, height, colorMap, ranges, inlineImg);
    }
    drawn = true;
  } else if (maskObj.isStream()) {
    // An explicit stencil mask; inline images cannot carry one.
    PdfDictionary *maskDict = maskObj.getStream()->getDictionary();
    int maskWidth, maskHeight;
    bool maskInvert;
    if (!inlineImg && maskDict && lookupImageInt(maskDict, "Width", "W", &maskWidth) &&
        lookupImageInt(maskDict, "Height", "H", &maskHeight)) {
      bool isMask = lookupImageKey(maskDict, "ImageMask", "IM", &obj)->isBool() && obj.getBool();
      obj.free();
      if (isMask && readMaskInvert(maskDict, &maskInvert)) {
        out_->drawMaskedImage(state_, ref, str, width, height, colorMap, maskObj.getStream(),
                              maskWidth, maskHeight, maskInvert);
        drawn = true;
      }
    }
  } else {
    if (skipOnly) {
      out_->OutputDev::drawImage(state_, ref, str, width, height, colorMap, nullptr, inlineImg);
    } else {
      out_->drawImage(state_, ref, str, width, height, colorMap, nullptr, inlineImg);
    }
    drawn = true;
  }

  if (jpx) {
    jpx->selectAllChannels();
    jpx->dropKeptImage();
  }
  maskObj.free();
  smaskObj.free();
  if (drawn) addImageWeight(width, height);
}

void ContentInterpreter::opBeginImage(PdfObject[], int) {
  Stream *str = readInlineImage();
  if (!str) return;
  drawImage(nullptr, str, true, ocHidden());
  skipInlineImageEnd(str);
  delete str;
}

Stream *ContentInterpreter::readInlineImage() {
  ScopedPdfObject dict;
  dict.initDict(xref_);
  ScopedPdfObject obj;
  parser_->readObject(&obj);
  while (!obj.isCmd("ID") && !obj.isEOF()) {
    if (obj.isName()) {
      char *key = gCopyString(obj.getName());
      obj.free();
      parser_->readObject(&obj);
      if (obj.isEOF() || obj.isError()) {
        gFree(key);
        break;
      }
      dict.dictAdd(key, &obj);
    } else {
      obj.free();
    }
    parser_->readObject(&obj);
  }
  if (obj.isEOF()) {
    obj.free();
    dict.free();
    return nullptr;
  }
  obj.free();

  Stream *content = parser_->getStream();
  if (!content) {
    dict.free();
    return nullptr;
  }
  ScopedPdfObject filterDict;
  dict.copy(&filterDict);
  PdfObject streamDict;  // the stream takes it over
  dict.moveTo(&streamDict);
  Stream *str = new EmbedStream(content, &streamDict, false, 0);
  str = addDecodeFilters(str, &filterDict);
  filterDict.free();
  return str;
}

void ContentInterpreter::skipInlineImageEnd(Stream *str) {
  Stream *raw = str->getUndecodedStream();
  int c1 = raw->getChar();
  int c2 = raw->getChar();
  while (!(c1 == 'E' && c2 == 'I') && c2 != -1) {
    c1 = c2;
    c2 = raw->getChar();
  }
}

void ContentInterpreter::opImageData(PdfObject[], int) {}
void ContentInterpreter::opEndImage(PdfObject[], int) {}

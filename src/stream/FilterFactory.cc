/*
 * Turns a dictionary's filter entries into nested decoder streams. addDecodeFilters looks up
 * filters and parameters, walks a filter array from its first entry and wraps the chain so far in
 * each stream that makeDecodeFilter returns, so the last entry ends up outermost. A filter that is
 * not recognised becomes an EOFStream, and the source itself comes back when no filter is named.
 */
#include "stream/FilterFactory.h"

#include <cstring>
#include <memory>

#include "pdf/PdfObject.h"
#include "stream/ASCIIStreams.h"
#include "stream/CCITTFaxStream.h"
#include "stream/DCTStream.h"
#include "stream/jpx/JPXStream.h"
#include "stream/EOFStream.h"
#include "stream/FlateStream.h"
#include "stream/LZWStream.h"
#include "stream/RunLengthStream.h"
#include "stream/jbig2/JBIG2Stream.h"

namespace {

// An integer parameter, or the default when it is missing or not an integer.
int intParam(PdfDictionary *dict, const char *key, int def) {
  // Having no parameter dictionary at all gives the default too, so callers can pass null.
  if (!dict) return def;
  ScopedPdfObject obj;
  dict->lookup(key, &obj);
  int v = obj.isInt() ? obj.getInt() : def;
  obj.free();
  return v;
}

// A boolean parameter, or the default when it is missing or not a boolean.
bool boolParam(PdfDictionary *dict, const char *key, bool def) {
  if (!dict) return def;
  ScopedPdfObject obj;
  dict->lookup(key, &obj);
  bool v = obj.isBool() ? obj.getBool() : def;
  obj.free();
  return v;
}

}  // namespace

Stream *addDecodeFilters(Stream *source, PdfObject *dictObj) {
  if (!dictObj->isDict()) return source;
  // The chain is held here until it is returned: a filter that cannot be
  // made leaves it to be deleted, as a filter made takes over its source.
  std::unique_ptr<Stream> chain(source);
  auto add = [&chain](Stream *filter) {
    // Released before the reset, which would otherwise delete the stream that the new filter reads
    // from.
    chain.release();
    chain.reset(filter);
  };
  PdfDictionary *dict = dictObj->getDict();
  ScopedPdfObject filter, params;
  dict->lookup("Filter", &filter);
  if (filter.isNull()) {
    filter.free();
    dict->lookup("F", &filter);
  }
  dict->lookup("DecodeParms", &params);
  if (params.isNull()) {
    params.free();
    dict->lookup("DP", &params);
  }
  if (filter.isName()) {
    add(makeDecodeFilter(filter.getName(), chain.get(), &params));
  } else if (filter.isArray()) {
    int n = filter.arrayGetLength();
    for (int i = 0; i < n; ++i) {
      // Index 16 is the seventeenth entry: sixteen filters are built, the empty stream goes on top
      // and the rest of the array is ignored.
      if (i == kMaxFilterChain) {
        add(new EOFStream(chain.get()));
        break;
      }
      ScopedPdfObject name, parms;
      filter.arrayGet(i, &name);
      // A single parameter dictionary beside a filter array is not used.
      if (params.isArray()) {
        params.arrayGet(i, &parms);
      } else {
        // Null is no dictionary, so makeDecodeFilter falls back to the defaults for this filter.
        parms.initNull();
      }
      if (name.isName()) {
        add(makeDecodeFilter(name.getName(), chain.get(), &parms));
      } else {
        // The loop goes on after an entry that is not a name; later filters then decode an empty
        // source.
        add(new EOFStream(chain.get()));
      }
      name.free();
      parms.free();
    }
  }
  filter.free();
  params.free();
  // A filter entry that is neither a name nor an array leaves the source unwrapped.
  return chain.release();
}

Stream *makeDecodeFilter(const char *name, Stream *str, PdfObject *params) {
  PdfDictionary *dict = params->isDict() ? params->getDict() : nullptr;
  auto is = [name](const char *full, const char *abbrev) {
    return !strcmp(name, full) || (abbrev && !strcmp(name, abbrev));
  };
  if (is("ASCIIHexDecode", "AHx")) return new ASCIIHexStream(str);
  if (is("ASCII85Decode", "A85")) return new ASCII85Stream(str);
  if (is("LZWDecode", "LZW")) {
    return new LZWStream(str, intParam(dict, "Predictor", 1), intParam(dict, "Columns", 1),
                         intParam(dict, "Colors", 1), intParam(dict, "BitsPerComponent", 8),
                         intParam(dict, "EarlyChange", 1));
  }
  if (is("RunLengthDecode", "RL")) return new RunLengthStream(str);
  if (is("CCITTFaxDecode", "CCF")) {
    return new CCITTFaxStream(str, intParam(dict, "K", 0), boolParam(dict, "EndOfLine", false),
                              boolParam(dict, "EncodedByteAlign", false),
                              intParam(dict, "Columns", 1728), intParam(dict, "Rows", 0),
                              boolParam(dict, "EndOfBlock", true),
                              boolParam(dict, "BlackIs1", false));
  }
  // -1 lies outside the values 0 and 1 of this entry, so the decoder can tell that it was missing.
  if (is("DCTDecode", "DCT")) return new DCTStream(str, intParam(dict, "ColorTransform", -1));
  if (is("FlateDecode", "Fl")) {
    return new FlateStream(str, intParam(dict, "Predictor", 1), intParam(dict, "Columns", 1),
                           intParam(dict, "Colors", 1), intParam(dict, "BitsPerComponent", 8));
  }
  if (is("JBIG2Decode", nullptr)) {
    PdfObject globals;  // type none without a parameter dictionary
    if (dict) dict->lookup("JBIG2Globals", &globals);
    // The constructor has to take what it needs from globals, which is freed right after it.
    Stream *jbig2 = new JBIG2Stream(str, &globals);
    globals.free();
    return jbig2;
  }
  if (is("JPXDecode", nullptr)) return new JPXStream(str);
  return new EOFStream(str);
}

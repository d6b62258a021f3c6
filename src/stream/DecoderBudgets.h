// Limits on what the image decoders allocate for sizes read from their data.
// A header may announce a bitmap of 2^31 rows or 2^32 symbols; every such size
// is checked against these budgets in 64 bits before anything is allocated,
// and a request over budget fails the region or codestream in band, like any
// other bad size.  The budgets are process-wide and may be changed by the
// embedding program before documents are opened.
#pragma once

#include <cstdint>

struct DecoderBudgets {
  // The largest JBIG2 bitmap (page, region, symbol or plane) in bytes.
  uint64_t jbig2BitmapBytes = uint64_t(256) << 20;
  // Everything the segments of one JBIG2 stream (with its globals) hold, in
  // bytes: bitmaps, dictionaries, tables and work arrays.
  uint64_t jbig2StreamBytes = uint64_t(1) << 30;
  // The most symbols a JBIG2 symbol dictionary or text region may use.
  uint64_t jbig2Symbols = uint64_t(1) << 20;
  // The pixel work of one JBIG2 stream: pixels decoded and pixels placed by
  // text and halftone regions.  Damaged data can ask for any amount of work
  // without supplying data for it (past its end a decoder reads fill).
  uint64_t jbig2Work = uint64_t(1) << 32;
  // The most rows of a JBIG2 code table.
  uint64_t jbig2TableRows = 65536;
  // All samples of one JPEG 2000 image, over all components.
  uint64_t jpxSamples = uint64_t(1) << 28;
};

// The budgets in force.
const DecoderBudgets &getDecoderBudgets();
// Replaces the budgets; not meant to be called while documents are decoded.
void setDecoderBudgets(const DecoderBudgets &budgets);

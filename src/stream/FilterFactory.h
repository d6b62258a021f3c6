// Builds the chain of decode filters named by a stream dictionary:
//
//   << /Filter [/ASCIIHexDecode /FlateDecode]
//      /DecodeParms [null << /Predictor 12 /Columns 4 >>] >>
//
// gives FlateStream(ASCIIHexStream(stored bytes)).  Inline images use the
// abbreviations (/F, /DP, /AHx, /Fl, ...), which are accepted everywhere.
#pragma once

class PdfObject;
class Stream;

// The most filters one chain may hold; a longer /Filter array ends in an
// EOFStream, so the stream reads as empty.
constexpr int kMaxFilterChain = 16;

// Wraps str in the filters of dict's "Filter" (or "F") with the parameters
// of "DecodeParms" (or "DP"); returns the outermost stream, which the caller
// holds in place of str.  str is taken over also when a filter cannot be
// made: the allocation failure deletes it.
Stream *addDecodeFilters(Stream *str, PdfObject *dict);

// One decoder by its name or abbreviation over str; an unknown name gives an
// EOFStream, never null.  params is read only when it is a dictionary.
Stream *makeDecodeFilter(const char *name, Stream *str, PdfObject *params);

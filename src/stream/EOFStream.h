// A stream with no data, standing in for a filter the engine cannot decode:
// the stream object reads as empty rather than as undecoded bytes.
#pragma once

#include "stream/Stream.h"

class EOFStream : public FilterStream {
 public:
  explicit EOFStream(Stream *source) : FilterStream(source) {}
  ~EOFStream() override { delete str_; }

  StreamKind getKind() override { return strWeird; }
  void reset() override {}
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  int readRawByte() override { return -1; }
  GString *getPostScriptFilter(int, const char *) override { return nullptr; }
  bool isBinary(bool) override { return false; }
};

// The two text encodings of binary data:
//
//   ASCIIHexDecode   <48656c6c6f>    two hexadecimal digits per byte
//   ASCII85Decode    <~87cURDZ~>     five base-85 digits per four bytes
#pragma once

#include "stream/Stream.h"

class ASCIIHexStream : public FilterStream {
 public:
  explicit ASCIIHexStream(Stream *source) : FilterStream(source) {}
  ~ASCIIHexStream() override { delete str_; }

  StreamKind getKind() override { return strASCIIHex; }
  void reset() override;
  int readByte() override;
  int peekByte() override;
  GString *getPostScriptFilter(int psLevel, const char *indent) override;
  bool isBinary(bool) override { return str_->isBinary(false); }

 private:
  int buf_ = -1;  // the looked-ahead byte, -1 when none
  bool eof_ = false;
};

class ASCII85Stream : public FilterStream {
 public:
  explicit ASCII85Stream(Stream *source) : FilterStream(source) {}
  ~ASCII85Stream() override { delete str_; }

  StreamKind getKind() override { return strASCII85; }
  void reset() override;
  int readByte() override;
  int peekByte() override;
  GString *getPostScriptFilter(int psLevel, const char *indent) override;
  bool isBinary(bool) override { return str_->isBinary(false); }

 private:
  int c_[5] = {};
  int b_[4] = {};
  int index_ = 0;
  int n_ = 0;
  bool eof_ = false;
};

// Encoders that the PostScript device stacks over image and font data.  Each
// reads its source and hands out encoded bytes; it deletes its source only
// when that source is itself an encoder, so a chain of encoders over a
// document stream dies as one while the document stream stays with its owner.
#pragma once

#include "stream/BufferedStream.h"

class EncoderStream : public FilterStream {
 public:
  explicit EncoderStream(Stream *source) : FilterStream(source) {}
  ~EncoderStream() override { deleteSourceIfEncoder(); }

  StreamKind getKind() override { return strWeird; }
  GString *getPostScriptFilter(int, const char *) override { return nullptr; }
  bool isEncoder() override { return true; }
};

// Passes at most length bytes of its source (all of them when length < 0).
class FixedLengthEncoder : public EncoderStream {
 public:
  FixedLengthEncoder(Stream *source, int length) : EncoderStream(source), length_(length) {}

  void reset() override;
  int readByte() override;
  int peekByte() override;
  bool isBinary(bool) override { return str_->isBinary(true); }

 private:
  int length_;
  int count_ = 0;
};

// Two lower-case hexadecimal digits per byte, 64 to a line, then ">".
class ASCIIHexEncoder : public BufferedStream<ASCIIHexEncoder, EncoderStream> {
 public:
  explicit ASCIIHexEncoder(Stream *source) : BufferedStream(source) {}

  void reset() override;
  bool isBinary(bool) override { return false; }

 private:
  friend class BufferedStream<ASCIIHexEncoder, EncoderStream>;

  // Points the window at the next encoded bytes; false at the end.
  bool fillBuf();

  uint8_t buf_[4];
  int lineLen_ = 0;
  bool eof_ = false;
};

// Base-85 groups ("z" for four zero bytes), 65 characters to a line, "~>".
class ASCII85Encoder : public BufferedStream<ASCII85Encoder, EncoderStream> {
 public:
  explicit ASCII85Encoder(Stream *source) : BufferedStream(source) {}

  void reset() override;
  bool isBinary(bool) override { return false; }

 private:
  friend class BufferedStream<ASCII85Encoder, EncoderStream>;

  // Points the window at the next encoded bytes; false at the end.
  bool fillBuf();
  void put(uint8_t c) { buf_[n_++] = c; }
  void putDigit(uint8_t c);

  uint8_t buf_[8];
  int n_ = 0;
  int lineLen_ = 0;
  bool eof_ = false;
};

// RunLengthDecode runs, without an end-of-data byte.
class RunLengthEncoder : public BufferedStream<RunLengthEncoder, EncoderStream> {
 public:
  explicit RunLengthEncoder(Stream *source) : BufferedStream(source) {}

  void reset() override;
  bool isBinary(bool) override { return true; }

 private:
  friend class BufferedStream<RunLengthEncoder, EncoderStream>;

  // Points the window at the next encoded bytes; false at the end.
  bool fillBuf();
  int next();

  // A length byte and up to 128 data bytes.
  uint8_t buf_[132];
  // Bytes read ahead by the previous run, to start the next one.
  int look_[2] = {};
  int lookLen_ = 0;
  bool eof_ = false;
};

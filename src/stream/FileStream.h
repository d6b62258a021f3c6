// A stream over part of a file (or of any ByteSource): the whole document, or
// the stored bytes of one stream object.  Several streams share one file
// object; each saves the file's position at reset and restores it at close,
// so a stream read in the middle of the parser's work (a font file, an object
// stream) leaves the parser where it was.
#pragma once

#include "stream/BufferedStream.h"

class ByteSource;

class FileStream : public BufferedStream<FileStream, BaseStream> {
 public:
  // file is borrowed.  When limited the stream ends at start + length, else
  // at the end of the file.  Takes over dict.
  FileStream(ByteSource *file, uint32_t start, bool limited, uint32_t length, PdfObject *dict);
  ~FileStream() override;

  StreamKind getKind() override { return strFile; }
  void reset() override;
  void close() override;
  uint32_t getPosition() override { return bufPos_ + static_cast<uint32_t>(bufPtr_ - buf_); }
  void setPosition(uint32_t pos, int direction) override;

  Stream *makeSubstream(uint32_t start, bool limited, uint32_t length, PdfObject *dict) override;
  uint32_t getStartOffset() override { return start_; }
  void moveStart(uint32_t delta) override;

 private:
  static constexpr int kBufSize = 4096;

  friend class BufferedStream<FileStream, BaseStream>;

  bool fillBuf();
  void emptyBuf() { bufPtr_ = bufEnd_ = buf_; }

  ByteSource *file_;
  uint32_t start_;
  bool limited_;
  uint32_t length_;
  uint8_t buf_[kBufSize];
  // File offset of buf_[0].
  uint32_t bufPos_;
  // The file's position when the stream was reset, restored by close.
  int64_t savePos_ = 0;
  bool saved_ = false;
};

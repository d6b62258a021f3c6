/*
 * Reads a byte range of a shared file through a 4096-byte buffer, with bufPos_ tracking the file
 * offset of that buffer. fillBuf reads at the file's current position without seeking, so reset or
 * setPosition comes first and nothing else may move the file between fills.
 */
#include "stream/FileStream.h"

#include "util/ByteSource.h"

FileStream::FileStream(ByteSource *file, uint32_t start, bool limited, uint32_t length,
                       PdfObject *dict)
    : BufferedStream(dict), file_(file), start_(start), limited_(limited), length_(length) {
  emptyBuf();
  bufPos_ = start_;
}

FileStream::~FileStream() {
  close();
}

void FileStream::reset() {
  savePos_ = file_->tell();
  file_->seek(start_, 0);
  saved_ = true;
  emptyBuf();
  bufPos_ = start_;
}

void FileStream::close() {
  if (saved_) {
    file_->seek(savePos_, 0);
    saved_ = false;
  }
}

bool FileStream::fillBuf() {
  bufPos_ += static_cast<uint32_t>(bufEnd_ - buf_);
  emptyBuf();
  int64_t n = kBufSize;
  if (limited_) {
    // In 64 bits: start + length may pass 4 GiB.
    int64_t end = static_cast<int64_t>(start_) + length_;
    // With start 100 and length 5000 the second fill has bufPos_ 4196 and end 5100, so it asks for
    // 904 bytes.
    if (bufPos_ >= end) return false;
    if (end - bufPos_ < n) n = end - bufPos_;
  }
  size_t got = file_->read(buf_, static_cast<size_t>(n));
  setWindow(buf_, got);
  return got > 0;
}

void FileStream::setPosition(uint32_t pos, int direction) {
  if (direction >= 0) {
    file_->seek(pos, 0);
    bufPos_ = pos;
  } else {
    file_->seek(0, 2);
    int64_t size = file_->tell();
    if (size < 0) size = 0;
    // Cut to the file size: 1024 back in a 1000-byte file lands on offset 0.
    int64_t back = pos > size ? size : pos;
    file_->seek(-back, 2);
    int64_t here = file_->tell();
    bufPos_ = here < 0 ? 0 : static_cast<uint32_t>(here);
  }
  emptyBuf();
}

Stream *FileStream::makeSubstream(uint32_t start, bool limited, uint32_t length, PdfObject *dict) {
  return new FileStream(file_, start, limited, length, dict);
}

void FileStream::moveStart(uint32_t delta) {
  // The file itself is not moved; reading from the new start needs a reset.
  start_ += delta;
  emptyBuf();
  bufPos_ = start_;
}

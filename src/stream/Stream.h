// The abstract byte stream.  Every byte read out of a document passes through
// a Stream: the whole file, stream objects, inline images, object streams and
// the output of every filter.  A chain is built from the bottom:
//
//   FileStream (stored bytes) <- DecryptStream <- ASCIIHexStream <- FlateStream
//
// each filter reading the stream below it, the reader holding the outermost.
// Streams are shared by reference count through stream objects (PdfObject).
//
// Reading fast: a stream that holds decoded or buffered bytes in memory
// exposes them as a window [bufPtr_, bufEnd_).  getChar() and lookChar() take
// bytes from the window inline and fall back to the virtual readByte() and
// peekByte() only when it is empty, so the per-byte cost of a chain is one
// comparison instead of a virtual call.  A stream without a window keeps both
// pointers null.  getPosition() counts only the bytes taken out of the
// window, so positions stay exact for the parser and for inline images.  A
// class with a window serves readByte() and peekByte() from it too, refilling
// it when it is empty, and reset() points it at the first byte or empties it.
#pragma once

#include <cstdint>

#include "pdf/PdfObject.h"
#include "util/RefCounted.h"

class BaseStream;
class GString;
class PdfDictionary;

// The number returned by Stream::getKind.
enum StreamKind {
  strFile = 0,
  strASCIIHex = 1,
  strASCII85 = 2,
  strLZW = 3,
  strRunLength = 4,
  strCCITTFax = 5,
  strDCT = 6,
  strFlate = 7,
  strJBIG2 = 8,
  strJPX = 9,
  strWeird = 10  // memory, EOF, encoders, decryption, re-coders
};

// A new stream has one reference, its maker's.
class Stream : public RefCounted<Stream> {
 public:
  Stream() = default;
  virtual ~Stream() = default;
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;

  virtual StreamKind getKind() = 0;
  // Rewinds to the first byte and restarts the decoder; a filter first
  // resets its source.
  virtual void reset() = 0;
  // Ends a reading pass.
  virtual void close() {}
  // The next byte 0-255 and advance, or -1 at the end.
  virtual int readByte() = 0;
  // The next byte without advancing, or -1 at the end.
  virtual int peekByte() = 0;
  // For a decoder with a predictor: the next decoded byte before the
  // predictor is undone.
  virtual int readRawByte() { return -1; }
  // One line without its end (LF, CR or CR LF), at most size - 1 bytes and a
  // NUL; null at the end of data.
  virtual char *readLine(char *buffer, int size);
  // Up to n bytes; the count read.
  virtual int readBlock(uint8_t *buffer, int n);
  // Discards up to n bytes; the count discarded.
  virtual uint32_t skipBytes(uint32_t n);
  // Offset of the next byte in the stored data.
  virtual uint32_t getPosition() = 0;
  // direction >= 0: pos from the start of the data; direction < 0: pos bytes
  // before its end.
  virtual void setPosition(uint32_t pos, int direction) = 0;
  // PostScript code that, placed after the undecoded data, decodes it to this
  // stream's output at language level psLevel, each filter line after indent;
  // null when the chain cannot be expressed.  The caller owns the string.
  virtual GString *getPostScriptFilter(int psLevel, const char *indent);
  // Whether the stored bytes under all decoders are binary: a filter asks its
  // source with true when its own input is binary and false when it is text;
  // the stream at the bottom answers last.
  virtual bool isBinary(bool last) = 0;
  // The stream at the bottom of the chain.
  virtual BaseStream *getBaseStream() = 0;
  // The stream below every decoder: the base stream, or a decryption filter,
  // whose output counts as the stored bytes.
  virtual Stream *getUndecodedStream() = 0;
  virtual PdfDictionary *getDictionary() = 0;
  virtual bool isEncoder() { return false; }
  // Image facts known only to the decoder; each is written only when known.
  virtual void getImageParameters(int * /*bitsPerComponent*/, int * /*colorMode*/) {}
  // The source of a filter, null for a base stream.
  virtual Stream *getNextStream() { return nullptr; }
  // Up to n bytes of readRawByte() output; the count read.  Decoders with a
  // predictor feed it whole rows through this.
  virtual int readRawBlock(uint8_t *buffer, int n);

  // The fast byte readers: the window first, the virtual readers when it is
  // empty.
  int getChar() { return bufPtr_ < bufEnd_ ? *bufPtr_++ : readByte(); }
  int lookChar() { return bufPtr_ < bufEnd_ ? *bufPtr_ : peekByte(); }

  // Bulk access to the window, for decoders that take their input in runs:
  // the bytes ready now (possibly none), consuming n of them, and giving back
  // n bytes just consumed from the same window (no read may come between).
  const uint8_t *bufferedData() const { return bufPtr_; }
  int bufferedLength() const { return static_cast<int>(bufEnd_ - bufPtr_); }
  void consumeBuffered(int n) { bufPtr_ += n; }
  void unconsumeBuffered(int n) { bufPtr_ -= n; }

 protected:
  const uint8_t *bufPtr_ = nullptr;
  const uint8_t *bufEnd_ = nullptr;
};

// A stream of stored bytes: a file, a memory buffer, or a window on another
// stream.  It owns the stream object's dictionary.
class BaseStream : public Stream {
 public:
  // Takes over dict (usually a dictionary; null for a whole file or buffer).
  explicit BaseStream(PdfObject *dict);
  ~BaseStream() override;

  bool isBinary(bool last) override { return last; }
  BaseStream *getBaseStream() override { return this; }
  Stream *getUndecodedStream() override { return this; }
  PdfDictionary *getDictionary() override;

  // A new stream of the same class over part of the same stored data, taking
  // over dict.
  virtual Stream *makeSubstream(uint32_t start, bool limited, uint32_t length, PdfObject *dict) = 0;
  virtual uint32_t getStartOffset() = 0;
  // Moves the first byte forward by delta and rewinds.
  virtual void moveStart(uint32_t delta) = 0;

 protected:
  ScopedPdfObject dict_;
};

// A decoder or encoder over another stream.  A decoder owns its source and
// deletes it; an encoder deletes it only when the source is an encoder too
// (an encoder chain over a document stream dies as one, the document stream
// stays with its owner).  This class itself deletes nothing.
class FilterStream : public Stream {
 public:
  explicit FilterStream(Stream *source) : str_(source) {}
  ~FilterStream() override = default;

  void close() override { str_->close(); }
  uint32_t getPosition() override { return str_->getPosition(); }
  void setPosition(uint32_t, int) override {}
  BaseStream *getBaseStream() override { return str_->getBaseStream(); }
  Stream *getUndecodedStream() override { return str_->getUndecodedStream(); }
  PdfDictionary *getDictionary() override { return str_->getDictionary(); }
  Stream *getNextStream() override { return str_; }

 protected:
  // For encoders: deletes the source when it is itself an encoder.
  void deleteSourceIfEncoder();

  Stream *str_;
};

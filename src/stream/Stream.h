// The abstract byte stream.  Every byte read out of a document passes through
// a Stream: the whole file, stream objects, inline images, object streams and
// the output of every filter.  Streams are shared by reference count through
// stream objects (PdfObject).
#pragma once

class Stream {
 public:
  Stream() = default;
  virtual ~Stream() = default;
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;

  // Reference counting for stream objects: a new stream has count 1.
  int incRef() { return ++refCount_; }
  int decRef() { return --refCount_; }

 private:
  int refCount_ = 1;
};

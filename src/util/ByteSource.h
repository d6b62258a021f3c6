// The engine's one way of reading bytes from outside: a local file, a document
// at an "http://" address, or an entry of the built-in archive.  The name
// given to open chooses the kind:
//
//   "http://host/doc.pdf"              an internet address (scheme in any case)
//   "<archive path> ext:Fonts\x.pfb"   an entry of a registered archive
//                                      (see util/BuiltinArchive.h)
//   anything else                      a local file, opened with fopen
//
// An archive entry and an internet document are held whole in memory once
// opened; reads and seeks then work on that copy.  A source belongs to one
// reader at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class GString;

class ByteSource {
 public:
  enum Kind {
    kClosed = 0,
    kLocalFile = 1,
    kInternet = 2,
    kArchiveEntry = 3,
  };

  ByteSource();
  ~ByteSource();
  ByteSource(const ByteSource &) = delete;
  ByteSource &operator=(const ByteSource &) = delete;

  // Opens the source by the kind of the name; mode is an fopen mode (only
  // local files can be written).  A source that is open is closed first.
  // Returns and stores the ok flag.
  int open(const char *name, const char *mode);
  // Closes the source; closing a closed source does nothing.
  void close();

  int isOk() const { return ok_; }
  Kind getKind() const { return kind_; }

  // Reads up to count bytes; returns the number read (0 at the end).
  size_t read(void *buffer, size_t count);
  // The next byte 0 to 255, or -1 at the end or when closed.
  int getChar();
  // Pushes one byte back so that the next read returns it, for every kind.
  // Returns c, or -1 when nothing was pushed back (c is -1, or the source is
  // closed).
  int ungetChar(int c);
  // Writes one byte to a local file: c, or -1 when it was not written (other
  // kinds cannot be written).
  int putChar(int c);
  // Writes count bytes to a local file; returns the number written (0 for
  // other kinds).
  size_t write(const void *bytes, size_t count);
  // whence 0 from the start, 1 from the current position, 2 from the end.
  // Returns 1 when the new position was taken, else 0 (the position is then
  // unchanged).  Drops a pushed-back byte.
  int seek(int64_t offset, int whence);
  // The read position, or -1 when closed.
  int64_t tell();

  // Reads one line into buffer, at most size - 1 bytes, keeping its end
  // (LF, CR LF, or a lone CR, whose following byte stays unread) and a NUL.
  // Returns buffer when at least one byte was read, else null.  A size below
  // 2 reads nothing (and below 1 writes nothing).
  static char *getLine(char *buffer, int size, ByteSource *source);

  // Makes a new file in the process's private temporary folder (created
  // exclusively, never under a predictable name), and opens source on it as a
  // local file with mode.  On success returns 1 and sets *name to the path (a
  // new GString the caller owns); on failure returns 0 and sets *name to null.
  static int openTempFile(GString **name, ByteSource *source, const char *mode, const char *suffix);

 private:
  int openArchiveEntry(const char *name);
  int openInternet(const char *name);

  Kind kind_ = kClosed;
  // Archive entries: the bytes, owned, and the read position; -1 when closed.
  unsigned char *data_ = nullptr;
  int32_t pos_ = -1;
  int32_t size_ = 0;
  // Internet documents: the WinINet-style handles.
  void *internet_ = nullptr;
  void *url_ = nullptr;
  // Local files.
  FILE *file_ = nullptr;
  // A byte pushed back by ungetChar on an internet source, or -1.
  int pushback_ = -1;
  int ok_ = 0;
};

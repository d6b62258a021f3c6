/*
 * Gives local files, http documents and archive entries one set of byte operations. open picks the
 * kind from the name and keeps it in kind_, and the other methods switch on that field to reach
 * stdio, the internet handles or the bytes held in memory. Local files leave push-back and
 * position to stdio, while the other two kinds share pushback_, which read, getChar, seek and tell
 * must take into account. close releases what the current kind owns, so open and openTempFile call
 * it before taking over a new resource.
 */
#include "util/ByteSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "util/BuiltinArchive.h"
#include "util/Error.h"
#include "platform/internet/WinInet.h"
#include "util/GString.h"

ByteSource::ByteSource() = default;

ByteSource::~ByteSource() {
  close();
}

int ByteSource::open(const char *name, const char *mode) {
  close();
  // close leaves ok_ as it was, so the result of an earlier open has to be cleared here.
  ok_ = 0;
  if (!name || !mode) return ok_;
  if (isArchiveEntryName(name)) {
    kind_ = kArchiveEntry;
    ok_ = openArchiveEntry(name);
  } else if (strncasecmp(name, "http://", 7) == 0) {
    kind_ = kInternet;
    ok_ = openInternet(name);
  } else {
    kind_ = kLocalFile;
    // The result is ignored because false is also the answer for an ordinary file. The call must
    // come before fopen, or the reader would find the copy still empty.
    writeArchiveCopyFile(name);  // a copy of an archive gets its bytes when first opened
    // Devices, FIFOs, sockets and folders are refused before they are opened:
    // opening a FIFO blocks and a device may never end.
    struct stat info;
    // A name that stat cannot find goes on to fopen, which may create the file when mode allows
    // writing.
    if (stat(name, &info) == 0 && !S_ISREG(info.st_mode)) return ok_;
    file_ = fopen(name, mode);
    ok_ = file_ != nullptr;
  }
  if (!ok_) {
    // openInternet can fail with its session handle already open; close releases it while kind_
    // still says kInternet.
    close();
    ok_ = 0;
  }
  return ok_;
}

int ByteSource::openArchiveEntry(const char *name) {
  unsigned char *bytes = nullptr;
  int32_t n = 0;
  // An empty entry succeeds with null bytes and size 0, so the source opens and reads as being at
  // its end.
  if (!readArchiveEntry(name, &bytes, &n)) return 0;
  data_ = bytes;
  size_ = n;
  pos_ = 0;
  return 1;
}

int ByteSource::openInternet(const char *name) {
  internet_ = InternetOpenA("TAVILib", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!internet_) return 0;
  url_ = InternetOpenUrlA(internet_, name, nullptr, 0, INTERNET_FLAG_RAW_DATA, 1);
  if (url_) return 1;
  // The reasons a user can act on are told; the address is not repeated
  // (it may hold anything).
  const DWORD why = GetLastError();
  if (why == ERROR_INTERNET_TOO_LARGE)
    reportError(-1, "the document fetched over http is larger than the limit of %lld bytes",
                static_cast<long long>(platformInternetMaxBytes()));
  else if (why == ERROR_INTERNET_TIMEOUT)
    reportError(-1, "the http server sent less than a byte a second, or took too long: given up");
  SetLastError(why);
  return 0;
}

void ByteSource::close() {
  switch (kind_) {
    case kLocalFile:
      if (file_) fclose(file_);
      file_ = nullptr;
      break;
    case kInternet:
      if (url_) InternetCloseHandle(url_);
      if (internet_) InternetCloseHandle(internet_);
      url_ = internet_ = nullptr;
      break;
    case kArchiveEntry:
      // The bytes came from malloc inside readArchiveEntry and belong to this source.
      free(data_);
      data_ = nullptr;
      size_ = 0;
      break;
    case kClosed:
      break;
  }
  kind_ = kClosed;
  pos_ = -1;
  pushback_ = -1;
}

size_t ByteSource::read(void *buffer, size_t count) {
  if (!buffer || count == 0) return 0;
  unsigned char *out = static_cast<unsigned char *>(buffer);
  switch (kind_) {
    case kLocalFile:
      return fread(buffer, 1, count, file_);
    case kInternet: {
      size_t done = 0;
      if (pushback_ >= 0) {
        out[done++] = static_cast<unsigned char>(pushback_);
        pushback_ = -1;
      }
      // One call may deliver fewer bytes than asked, so the loop runs until count is met or a call
      // fails or gives nothing. Each request is capped to fit a DWORD: a count of 0x50000000 asks
      // for at most 0x40000000 first.
      while (done < count) {
        DWORD want = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
        DWORD got = 0;
        if (!InternetReadFile(url_, out + done, want, &got) || got == 0) break;
        done += got;
      }
      return done;
    }
    case kArchiveEntry: {
      size_t done = 0;
      if (pushback_ >= 0) {
        out[done++] = static_cast<unsigned char>(pushback_);
        pushback_ = -1;
      }
      // With size_ 10, pos_ 8 and a count of 5, left is 2, so two bytes are copied and pos_
      // becomes 10. A pushed-back byte adds to the result without moving pos_.
      size_t left = static_cast<size_t>(size_ - pos_);
      size_t n = count - done < left ? count - done : left;
      if (n) memcpy(out + done, data_ + pos_, n);
      pos_ += static_cast<int32_t>(n);
      return done + n;
    }
    case kClosed:
      break;
  }
  return 0;
}

int ByteSource::getChar() {
  switch (kind_) {
    case kLocalFile:
      return fgetc(file_);
    case kInternet:
    case kArchiveEntry: {
      if (pushback_ >= 0) {
        int c = pushback_;
        pushback_ = -1;
        return c;
      }
      // data_ is unsigned, so a byte 0xFF comes back as 255 and is not mistaken for the end.
      if (kind_ == kArchiveEntry) return pos_ < size_ ? data_[pos_++] : -1;
      unsigned char c;
      DWORD got = 0;
      if (!InternetReadFile(url_, &c, 1, &got) || got == 0) return -1;
      return c;
    }
    case kClosed:
      break;
  }
  return -1;
}

int ByteSource::ungetChar(int c) {
  if (c < 0) return -1;
  switch (kind_) {
    case kLocalFile:
      return ungetc(c, file_);
    case kInternet:
    case kArchiveEntry:
      // One byte of push-back, as ungetc guarantees.
      if (pushback_ >= 0) return -1;
      // pos_ and the handle's position stay where they are; seek and tell subtract the one byte
      // instead.
      pushback_ = c & 0xFF;
      return c;
    case kClosed:
      break;
  }
  return -1;
}

int ByteSource::putChar(int c) {
  return kind_ == kLocalFile ? fputc(c, file_) : -1;
}

size_t ByteSource::write(const void *bytes, size_t count) {
  if (kind_ != kLocalFile || !bytes) return 0;
  return fwrite(bytes, 1, count, file_);
}

int ByteSource::seek(int64_t offset, int whence) {
  if (whence < 0 || whence > 2) return 0;
  switch (kind_) {
    case kLocalFile:
      return fseeko(file_, static_cast<off_t>(offset), whence) == 0;
    case kInternet: {
      // A pushed-back byte sits one before the handle's position.
      int64_t rel = offset;
      // Only a move relative to the current position needs the correction; the start and the end
      // do not depend on it.
      if (whence == 1 && pushback_ >= 0) rel -= 1;
      // The offset travels as two 32-bit halves: -1 becomes high -1 and low 0xFFFFFFFF.
      LONG high = static_cast<LONG>(rel >> 32);
      DWORD method = whence == 0 ? FILE_BEGIN : whence == 1 ? FILE_CURRENT : FILE_END;
      DWORD r = InternetSetFilePointer(url_, static_cast<LONG>(rel & 0xFFFFFFFF), &high, method, 0);
      if (r == INVALID_SET_FILE_POINTER) return 0;
      // Dropped only after the move succeeded, so a failed seek keeps both the position and the
      // pushed-back byte.
      pushback_ = -1;
      return 1;
    }
    case kArchiveEntry: {
      // With pos_ 10 and a byte pushed back, cur is 9, so seek(5, 1) lands on 14. Landing exactly
      // on size_ is allowed and makes the next read return nothing.
      int64_t cur = pos_ - (pushback_ >= 0 ? 1 : 0);
      int64_t base = whence == 0 ? 0 : whence == 1 ? cur : size_;
      int64_t p = base + offset;
      if (p < 0 || p > size_) return 0;
      pos_ = static_cast<int32_t>(p);
      pushback_ = -1;
      return 1;
    }
    case kClosed:
      break;
  }
  return 0;
}

int64_t ByteSource::tell() {
  switch (kind_) {
    case kLocalFile:
      return ftello(file_);
    case kInternet: {
      LONG high = 0;
      // Moving by zero from the current position changes nothing and returns where the handle
      // stands.
      DWORD r = InternetSetFilePointer(url_, 0, &high, FILE_CURRENT, 0);
      if (r == INVALID_SET_FILE_POINTER) return -1;
      return static_cast<int64_t>(r) - (pushback_ >= 0 ? 1 : 0);
    }
    case kArchiveEntry:
      return pos_ - (pushback_ >= 0 ? 1 : 0);
    case kClosed:
      break;
  }
  return -1;
}

char *ByteSource::getLine(char *buffer, int size, ByteSource *source) {
  if (!buffer || size < 1) return nullptr;
  if (size < 2 || !source) {
    buffer[0] = '\0';
    return nullptr;
  }
  int n = 0;
  while (n < size - 1) {
    int c = source->getChar();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
    if (c == '\r') {
      // A CR needs one byte of look-ahead to tell CR LF from a lone CR. If the buffer has no room
      // for the LF, it is pushed back and becomes a line of its own: with size 4, "ab" CR LF gives
      // "ab" CR, then LF.
      int next = source->getChar();
      if (next == '\n' && n < size - 1)
        buffer[n++] = '\n';
      else if (next >= 0)
        source->ungetChar(next);
      break;
    }
  }
  buffer[n] = '\0';
  return n > 0 ? buffer : nullptr;
}

int ByteSource::openTempFile(GString **name, ByteSource *source, const char *mode,
                             const char *suffix) {
  *name = nullptr;
  if (!source || !mode) return 0;
  char path[4096];
  int fd = platformCreateTempFile("tv", suffix, path, sizeof(path));
  if (fd < 0) return 0;
  FILE *f = fdopen(fd, mode);
  if (!f) {
    ::close(fd);
    unlink(path);
    return 0;
  }
  // Reached only once the new file is open, so a failure above leaves source as it was.
  source->close();
  source->kind_ = kLocalFile;
  source->file_ = f;
  source->ok_ = 1;
  *name = new GString(path);
  return 1;
}

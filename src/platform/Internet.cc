// WinINet stand-in over libcurl: an "internet" handle is a small record, a URL
// handle holds the fetched body and a read position.  The body is kept in
// memory up to a limit and moves to an unnamed file in the private temporary
// folder beyond it; a body over the maximum fails the open.
#include "platform/WinInet.h"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Read positions are 32-bit: no body may be larger.
constexpr int64_t kLargestBody = 0x7FFFFFFF;
constexpr int64_t kDefaultMemoryBytes = int64_t(256) << 20;
constexpr int64_t kDefaultMaxBytes = int64_t(1) << 30;

// The limits are atomic because they may be set while another thread opens a URL. An open loads
// each one once, so a change affects later opens and not a running transfer.
std::atomic<long> connectTimeoutMs{30000};
std::atomic<long> stallTimeoutMs{30000};
std::atomic<long> totalTimeoutMs{600000};
std::atomic<int64_t> memoryBodyBytes{kDefaultMemoryBytes};
std::atomic<int64_t> maxBodyBytes{kDefaultMaxBytes};

// Tags that tell the two records apart behind the untyped HINTERNET; the functions taking a handle
// test the tag before using the rest of the record.
enum HandleKind : uint32_t { kSession = 0x534e5449, kUrl = 0x4c525549 };

struct InternetHandle {
  uint32_t kind;
  std::string agent;
};

// The body: bytes in memory, or (once it outgrew the memory limit) in a file
// whose name is removed at once, so that it goes with the handle or the
// process.
struct UrlHandle {
  // Must stay the first member here and in InternetHandle, since InternetCloseHandle reads it
  // before it knows which record it has.
  uint32_t kind;
  std::vector<unsigned char> memory;
  // While this is -1 the body is in memory; from 0 up the whole body is in the file and memory is
  // empty. size counts the body's bytes in either case, and pos stays between 0 and size.
  int fd = -1;
  int64_t size = 0;
  int64_t pos = 0;

  ~UrlHandle() {
    if (fd >= 0) ::close(fd);
  }
};

// What one transfer shares with writeBody. libcurl reports any refused write as the same error, so
// the two flags carry the real reason back to InternetOpenUrlA.
struct Fetch {
  UrlHandle *handle;
  int64_t memoryCap;
  int64_t cap;
  bool tooLarge = false;
  bool writeFailed = false;
};

// write may take fewer bytes than offered, so the loop goes on with the rest. A result of 0 counts
// as failure, which keeps the loop from spinning without progress.
bool writeAll(int fd, const unsigned char *data, size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, data, n);
    if (done <= 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// Moves the body from memory into a new unnamed file.
bool spillToFile(UrlHandle *h) {
  char path[4096];
  int fd = platformCreateTempFile("tvnet", nullptr, path, sizeof(path));
  if (fd < 0) return false;
  unlink(path);
  if (!writeAll(fd, h->memory.data(), h->memory.size())) {
    ::close(fd);
    return false;
  }
  // Set only after every byte is in the file, so a failed spill leaves the handle in its memory
  // state.
  h->fd = fd;
  // Swapping with an empty vector gives the storage back; clear() would keep the capacity
  // allocated.
  std::vector<unsigned char>().swap(h->memory);
  return true;
}

// libcurl calls this for each piece of the body. Returning anything other than the piece's length
// aborts the transfer, which is how both failures stop it.
size_t writeBody(char *data, size_t size, size_t count, void *user) {
  Fetch *f = static_cast<Fetch *>(user);
  UrlHandle *h = f->handle;
  size_t n = size * count;
  if (h->size + static_cast<int64_t>(n) > f->cap) {
    f->tooLarge = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data);
  // The move happens before the piece that would cross the limit is stored. With a limit of 100,
  // 90 bytes held and 20 arriving, the 90 go to the file and the 20 are written after them. Once
  // fd is set, later pieces skip this test's spill.
  if (h->fd < 0 && h->size + static_cast<int64_t>(n) > f->memoryCap && !spillToFile(h)) {
    f->writeFailed = true;
    return 0;
  }
  if (h->fd >= 0) {
    if (!writeAll(h->fd, bytes, n)) {
      f->writeFailed = true;
      return 0;
    }
  } else {
    // An exception must not pass through libcurl's C code, so running out of memory becomes a
    // refused write.
    try {
      h->memory.insert(h->memory.end(), bytes, bytes + n);
    } catch (const std::bad_alloc &) {
      f->writeFailed = true;
      return 0;
    }
  }
  h->size += static_cast<int64_t>(n);
  return n;
}

// curl_global_init must run before other libcurl use and not concurrently. InternetOpenA calls
// this, so it has happened before a session exists to open a URL with.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Zero or less selects the fallback, and larger values are cut to what a 32-bit position can
// reach: 3 GiB becomes 0x7FFFFFFF.
int64_t clampBytes(int64_t bytes, int64_t fallback) {
  if (bytes <= 0) return fallback;
  return bytes < kLargestBody ? bytes : kLargestBody;
}

}  // namespace

// All three are in milliseconds; a value of zero or less restores that limit's default.
void platformSetInternetLimits(long connectMs, long stallMs, long totalMs) {
  connectTimeoutMs = connectMs > 0 ? connectMs : 30000;
  stallTimeoutMs = stallMs > 0 ? stallMs : 30000;
  totalTimeoutMs = totalMs > 0 ? totalMs : 600000;
}

void platformSetInternetBodyLimits(int64_t memoryBytes, int64_t maxBytes) {
  memoryBodyBytes = clampBytes(memoryBytes, kDefaultMemoryBytes);
  maxBodyBytes = clampBytes(maxBytes, kDefaultMaxBytes);
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD, LPCSTR, LPCSTR, DWORD) {
  initCurl();
  InternetHandle *h = new InternetHandle;
  h->kind = kSession;
  h->agent = agent ? agent : "";
  return h;
}

// Fetches the whole body before it returns, so the call blocks for the length of the transfer;
// reads and seeks afterwards work on the stored copy without the network. Every failure answers
// null with the reason in the last error.
HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR, DWORD, DWORD, uintptr_t) {
  InternetHandle *session = static_cast<InternetHandle *>(internet);
  if (!session || session->kind != kSession || !url) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (strncasecmp(url, "http://", 7) != 0) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  CURL *curl = curl_easy_init();
  if (!curl) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  UrlHandle *h = new UrlHandle;
  h->kind = kUrl;
  Fetch fetch{h, memoryBodyBytes.load(), maxBodyBytes.load()};
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  // The first request must be plain http, but a redirect may lead to https.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Makes an HTTP status of 400 or more fail the open instead of delivering the error page as the
  // body.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, session->agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs.load());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs.load());
  // A server that stops sending: less than one byte a second for the stall
  // time ends the transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // libcurl takes whole seconds here, so the time is rounded up: 1500 ms gives 2499 / 1000 = 2.
  // Rounding down would turn anything under a second into 0, which switches the check off.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (stallTimeoutMs.load() + 999) / 1000);
  // A declared length over the maximum fails before the body comes.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(fetch.cap));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetch);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    DWORD code = ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // The flags are looked at before the other curl codes because a refused write arrives only as
    // a general write error. CURLE_FILESIZE_EXCEEDED covers a declared length over the maximum,
    // where writeBody was never asked.
    if (fetch.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
      code = ERROR_INTERNET_TOO_LARGE;
    else if (fetch.writeFailed)
      code = ERROR_NOT_ENOUGH_MEMORY;
    else if (rc == CURLE_OPERATION_TIMEDOUT)
      code = ERROR_INTERNET_TIMEOUT;
    else if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST)
      code = ERROR_INTERNET_CANNOT_CONNECT;
    delete h;
    SetLastError(code);
    return nullptr;
  }
  return h;
}

// Reading at the end succeeds with *read set to 0, which is how a caller recognises the end of the
// body.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, DWORD *read) {
  UrlHandle *h = static_cast<UrlHandle *>(file);
  if (read) *read = 0;
  if (!h || h->kind != kUrl || !read || (!buffer && toRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t left = h->size - h->pos;
  // The request is cut to what is left: with size 100, position 90 and 64 wanted, n is 10.
  DWORD n = left <= 0 ? 0 : (left < toRead ? static_cast<DWORD>(left) : toRead);
  if (n && h->fd >= 0) {
    // pread takes its offset from pos and leaves the descriptor's own offset alone, so pos is the
    // only read position in both storage forms.
    ssize_t got = pread(h->fd, buffer, n, static_cast<off_t>(h->pos));
    if (got < 0) {
      SetLastError(ERROR_READ_FAULT);
      return FALSE;
    }
    // pread may deliver less than asked; the position then advances only by what arrived.
    n = static_cast<DWORD>(got);
  } else if (n) {
    memcpy(buffer, h->memory.data() + h->pos, n);
  }
  h->pos += n;
  *read = n;
  return TRUE;
}

DWORD InternetSetFilePointer(HINTERNET file, LONG distance, LONG *distanceHigh, DWORD method,
                             uintptr_t) {
  UrlHandle *h = static_cast<UrlHandle *>(file);
  if (!h || h->kind != kUrl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part the low part counts as unsigned: high -1 and low 0xFFFFFFF0 combine to -16.
  // Without one, distance is itself signed and may be negative.
  int64_t d = distanceHigh
                  ? (static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance)
                  : distance;
  int64_t base = method == FILE_BEGIN     ? 0
                 : method == FILE_CURRENT ? h->pos
                 : method == FILE_END     ? h->size
                                          : -1;
  // Real bases are never negative, so -1 marks an unknown method.
  if (base < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t p = base + d;
  // A position equal to size is allowed, and the next read there gives 0 bytes. A refused move
  // leaves the old position in place.
  if (p < 0 || p > h->size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  h->pos = p;
  // The body never exceeds 0x7FFFFFFF bytes, so the high part is 0 and a valid result cannot equal
  // INVALID_SET_FILE_POINTER.
  if (distanceHigh) *distanceHigh = 0;
  return static_cast<DWORD>(p);
}

// A URL handle keeps no pointer to its session, so the two may be closed in either order. Deleting
// a URL handle also closes its spill file.
BOOL InternetCloseHandle(HINTERNET handle) {
  if (!handle) return FALSE;
  uint32_t kind = *static_cast<uint32_t *>(handle);
  if (kind == kSession) {
    InternetHandle *h = static_cast<InternetHandle *>(handle);
    h->kind = 0;
    delete h;
    return TRUE;
  }
  if (kind == kUrl) {
    UrlHandle *h = static_cast<UrlHandle *>(handle);
    h->kind = 0;
    delete h;
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

bool platformInternetBodyInFile(HINTERNET file) {
  UrlHandle *h = static_cast<UrlHandle *>(file);
  return h && h->kind == kUrl && h->fd >= 0;
}

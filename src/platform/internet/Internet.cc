// WinINet stand-in over libcurl: an "internet" handle is a small record, a URL
// handle holds the fetched body and a read position.  The body is kept in
// memory up to a limit and moves to an unnamed file in the private temporary
// folder beyond it; a body over the maximum fails the open.  libcurl (and
// the libraries it needs) is opened on the first URL fetched, not when the
// engine loads, so that a program that never fetches does not pay for it.
#include "platform/internet/WinInet.h"

#include <curl/curl.h>
#include <dlfcn.h>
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
constexpr int64_t kDefaultMemoryBytes = static_cast<int64_t>(256) << 20;
constexpr int64_t kDefaultMaxBytes = static_cast<int64_t>(1) << 30;

std::atomic<long> connectTimeoutMs{30000};
std::atomic<long> stallTimeoutMs{30000};
std::atomic<long> totalTimeoutMs{600000};
std::atomic<int64_t> memoryBodyBytes{kDefaultMemoryBytes};
std::atomic<int64_t> maxBodyBytes{kDefaultMaxBytes};

enum HandleKind : uint32_t { kSession = 0x534e5449, kUrl = 0x4c525549 };

struct InternetHandle {
  uint32_t kind;
  std::string agent;
};

// The body: bytes in memory, or (once it outgrew the memory limit) in a file
// whose name is removed at once, so that it goes with the handle or the
// process.
struct UrlHandle {
  uint32_t kind;
  std::vector<unsigned char> memory;
  int fd = -1;
  int64_t size = 0;
  int64_t pos = 0;

  ~UrlHandle() {
    if (fd >= 0) ::close(fd);
  }
};

struct Fetch {
  UrlHandle *handle;
  int64_t memoryCap;
  int64_t cap;
  bool tooLarge = false;
  bool writeFailed = false;
};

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
  h->fd = fd;
  std::vector<unsigned char>().swap(h->memory);
  return true;
}

size_t writeBody(char *data, size_t size, size_t count, void *user) {
  Fetch *f = static_cast<Fetch *>(user);
  UrlHandle *h = f->handle;
  size_t n = size * count;
  if (h->size + static_cast<int64_t>(n) > f->cap) {
    f->tooLarge = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data);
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

// The libcurl functions used, looked up once; all null when the library
// cannot be opened.
struct CurlApi {
  CURLcode (*globalInit)(long flags) = nullptr;
  CURL *(*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL *curl, CURLoption option, ...) = nullptr;
  CURLcode (*easyPerform)(CURL *curl) = nullptr;
  void (*easyCleanup)(CURL *curl) = nullptr;
};

template <typename F>
bool lookUp(void *lib, const char *name, F *fn) {
  *fn = reinterpret_cast<F>(dlsym(lib, name));
  return *fn != nullptr;
}

// libcurl, opened and initialised on first use; null when it is missing.
const CurlApi *curlApi() {
  static CurlApi api;
  static bool ready = false;
  static std::once_flag once;
  std::call_once(once, [] {
    void *lib = nullptr;
    for (const char *name : {"libcurl.so.4", "libcurl.so"}) {
      if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    }
    if (!lib) return;
    CurlApi found;
    if (!lookUp(lib, "curl_global_init", &found.globalInit) ||
        !lookUp(lib, "curl_easy_init", &found.easyInit) ||
        !lookUp(lib, "curl_easy_setopt", &found.easySetopt) ||
        !lookUp(lib, "curl_easy_perform", &found.easyPerform) ||
        !lookUp(lib, "curl_easy_cleanup", &found.easyCleanup) ||
        found.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return;
    // The library stays open for the life of the process.
    api = found;
    ready = true;
  });
  return ready ? &api : nullptr;
}

int64_t clampBytes(int64_t bytes, int64_t fallback) {
  if (bytes <= 0) return fallback;
  return bytes < kLargestBody ? bytes : kLargestBody;
}

}  // namespace

void platformSetInternetLimits(long connectMs, long stallMs, long totalMs) {
  connectTimeoutMs = connectMs > 0 ? connectMs : 30000;
  stallTimeoutMs = stallMs > 0 ? stallMs : 30000;
  totalTimeoutMs = totalMs > 0 ? totalMs : 600000;
}

void platformSetInternetBodyLimits(int64_t memoryBytes, int64_t maxBytes) {
  memoryBodyBytes = clampBytes(memoryBytes, kDefaultMemoryBytes);
  maxBodyBytes = clampBytes(maxBytes, kDefaultMaxBytes);
}

int64_t platformInternetMaxBytes() {
  return maxBodyBytes.load();
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD, LPCSTR, LPCSTR, DWORD) {
  InternetHandle *h = new InternetHandle;
  h->kind = kSession;
  h->agent = agent ? agent : "";
  return h;
}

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
  const CurlApi *api = curlApi();
  if (!api) {
    SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    return nullptr;
  }
  CURL *curl = api->easyInit();
  if (!curl) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  UrlHandle *h = new UrlHandle;
  h->kind = kUrl;
  Fetch fetch{h, memoryBodyBytes.load(), maxBodyBytes.load()};
  api->easySetopt(curl, CURLOPT_URL, url);
  api->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  api->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api->easySetopt(curl, CURLOPT_MAXREDIRS, 10L);
  api->easySetopt(curl, CURLOPT_FAILONERROR, 1L);
  api->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  api->easySetopt(curl, CURLOPT_USERAGENT, session->agent.c_str());
  api->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs.load());
  api->easySetopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs.load());
  // A server that stops sending: less than one byte a second for the stall
  // time ends the transfer.
  api->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, (stallTimeoutMs.load() + 999) / 1000);
  // A declared length over the maximum fails before the body comes.
  api->easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(fetch.cap));
  api->easySetopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  api->easySetopt(curl, CURLOPT_WRITEDATA, &fetch);
  CURLcode rc = api->easyPerform(curl);
  api->easyCleanup(curl);
  if (rc != CURLE_OK) {
    DWORD code = ERROR_HTTP_INVALID_SERVER_RESPONSE;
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

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, DWORD *read) {
  UrlHandle *h = static_cast<UrlHandle *>(file);
  if (read) *read = 0;
  if (!h || h->kind != kUrl || !read || (!buffer && toRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t left = h->size - h->pos;
  DWORD n = left <= 0 ? 0 : (left < toRead ? static_cast<DWORD>(left) : toRead);
  if (n && h->fd >= 0) {
    ssize_t got = pread(h->fd, buffer, n, static_cast<off_t>(h->pos));
    if (got < 0) {
      SetLastError(ERROR_READ_FAULT);
      return FALSE;
    }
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
  int64_t d = distanceHigh
                  ? (static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance)
                  : distance;
  int64_t base = method == FILE_BEGIN     ? 0
                 : method == FILE_CURRENT ? h->pos
                 : method == FILE_END     ? h->size
                                          : -1;
  if (base < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t p = base + d;
  if (p < 0 || p > h->size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  h->pos = p;
  if (distanceHigh) *distanceHigh = 0;
  return static_cast<DWORD>(p);
}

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

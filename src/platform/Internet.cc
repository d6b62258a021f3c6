// WinINet stand-in over libcurl: an "internet" handle is a small record, a URL
// handle holds the whole fetched body and a read position.
#include "platform/WinInet.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int64_t kMaxBody = 0x7FFFFFFF;

std::atomic<long> connectTimeoutMs{30000};
std::atomic<long> stallTimeoutMs{30000};
std::atomic<long> totalTimeoutMs{600000};
std::atomic<int64_t> maxBodyBytes{kMaxBody};

enum HandleKind : uint32_t { kSession = 0x534e5449, kUrl = 0x4c525549 };

struct InternetHandle {
  uint32_t kind;
  std::string agent;
};

struct UrlHandle {
  uint32_t kind;
  std::vector<unsigned char> body;
  int64_t pos = 0;
};

struct Fetch {
  std::vector<unsigned char> *body;
  int64_t cap;
  bool tooLarge = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *user) {
  Fetch *f = static_cast<Fetch *>(user);
  size_t n = size * count;
  if (static_cast<int64_t>(f->body->size()) + static_cast<int64_t>(n) > f->cap) {
    f->tooLarge = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  f->body->insert(f->body->end(), data, data + n);
  return n;
}

void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void platformSetInternetLimits(long connectMs, long stallMs, long totalMs, int64_t maxBytes) {
  connectTimeoutMs = connectMs > 0 ? connectMs : 30000;
  stallTimeoutMs = stallMs > 0 ? stallMs : 30000;
  totalTimeoutMs = totalMs > 0 ? totalMs : 600000;
  maxBodyBytes = (maxBytes > 0 && maxBytes <= kMaxBody) ? maxBytes : kMaxBody;
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD, LPCSTR, LPCSTR, DWORD) {
  initCurl();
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
  CURL *curl = curl_easy_init();
  if (!curl) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  UrlHandle *h = new UrlHandle;
  h->kind = kUrl;
  Fetch fetch{&h->body, maxBodyBytes.load()};
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, session->agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs.load());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs.load());
  // A server that stops sending: less than one byte a second for the stall
  // time ends the transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (stallTimeoutMs.load() + 999) / 1000);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(fetch.cap));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetch);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    DWORD code = ERROR_HTTP_INVALID_SERVER_RESPONSE;
    if (fetch.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
      code = ERROR_INTERNET_TOO_LARGE;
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
  int64_t left = static_cast<int64_t>(h->body.size()) - h->pos;
  DWORD n = left <= 0 ? 0 : (left < toRead ? static_cast<DWORD>(left) : toRead);
  if (n) memcpy(buffer, h->body.data() + h->pos, n);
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
                 : method == FILE_END     ? static_cast<int64_t>(h->body.size())
                                          : -1;
  if (base < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t p = base + d;
  if (p < 0 || p > static_cast<int64_t>(h->body.size())) {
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

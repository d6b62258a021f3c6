#include "font/FoFiType1.h"

#include <cstring>

#include "font/FoFiEncodings.h"
#include "util/GMem.h"

namespace {

// Lines of the clear-text header searched for /FontName and /Encoding, and
// lines of an encoding array read at most.
constexpr int maxHeaderLines = 100;
constexpr int maxEncodingLines = 300;

bool startsWith(const unsigned char *data, int length, int pos, const char *prefix) {
  size_t n = strlen(prefix);
  return static_cast<int64_t>(length) - pos >= static_cast<int64_t>(n) &&
         memcmp(data + pos, prefix, n) == 0;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

FoFiType1 *FoFiType1::createFromBuffer(const char *buffer, int length) {
  return new FoFiType1(buffer, length, false);
}

FoFiType1 *FoFiType1::createFromFile(const char *fileName) {
  return fromWholeFile(fileName, [](const char *buffer, int length, bool ownsBuffer) {
    return new FoFiType1(buffer, length, ownsBuffer);
  });
}

FoFiType1::FoFiType1(const char *buffer, int length, bool ownsBuffer)
    : FoFiBase(buffer, length, ownsBuffer), name_(nullptr), encoding_(nullptr), parsed_(false) {}

FoFiType1::~FoFiType1() {
  gFree(name_);
  if (encoding_ && encoding_ != FoFiStandardEncoding) {
    char **own = const_cast<char **>(encoding_);
    for (int i = 0; i < 256; ++i) gFree(own[i]);
    gFree(own);
  }
}

const char *FoFiType1::fontName() {
  if (!parsed_) parse();
  return name_;
}

const char *const *FoFiType1::encodingNames() {
  if (!parsed_) parse();
  return encoding_;
}

int FoFiType1::nextLine(int pos) const {
  while (pos < length_ && data_[pos] != '\r' && data_[pos] != '\n') ++pos;
  if (pos < length_ && data_[pos] == '\r') ++pos;
  if (pos < length_ && data_[pos] == '\n') ++pos;
  return pos < length_ ? pos : -1;
}

void FoFiType1::copyLine(int pos, int end, char *buf) const {
  int n = end - pos;
  if (n > 255) n = 255;
  if (n < 0) n = 0;
  memcpy(buf, data_ + pos, n);
  buf[n] = '\0';
}

void FoFiType1::parse() {
  parsed_ = true;
  int line = length_ > 0 ? 0 : -1;
  char buf[256];
  for (int i = 0; i < maxHeaderLines && line >= 0 && (!name_ || !encoding_); ++i) {
    if (!name_ && startsWith(data_, length_, line, "/FontName")) {
      copyLine(line, length_, buf);
      // The name is the token after the first "/" past "/FontName".
      char *p = strchr(buf + 9, '/');
      if (p) {
        char *save = nullptr;
        char *token = strtok_r(p + 1, " \t\n\r", &save);
        if (token) name_ = gCopyString(token);
      }
      line = nextLine(line);
    } else if (!encoding_ && startsWith(data_, length_, line, "/Encoding StandardEncoding def")) {
      encoding_ = FoFiStandardEncoding;
      line = nextLine(line);
    } else if (!encoding_ && startsWith(data_, length_, line, "/Encoding 256 array")) {
      line = parseEncodingArray(line);
    } else {
      line = nextLine(line);
    }
  }
}

// Reads the "dup <code> /<name> put" lines after "/Encoding 256 array" up to
// the line whose second token is "def" (as in "readonly def"). Returns the
// line at which the header scan goes on.
int FoFiType1::parseEncodingArray(int pos) {
  char **table = static_cast<char **>(gAllocArray(256, sizeof(char *)));
  for (int i = 0; i < 256; ++i) table[i] = nullptr;
  encoding_ = table;

  char buf[256];
  int line = nextLine(pos);
  int next;
  // The last line of the data is never read: every line needs a successor.
  for (int j = 0; j < maxEncodingLines && line >= 0 && (next = nextLine(line)) >= 0;
       ++j, line = next) {
    copyLine(line, next, buf);
    char *p = buf;
    while (isBlank(*p)) ++p;
    if (!strncmp(p, "dup", 3)) {
      for (p += 3; isBlank(*p); ++p) {
      }
      if (*p < '0' || *p > '9') continue;
      // The value is kept from growing past 256: anything above 255 is
      // dropped anyway.
      int code = 0;
      for (; *p >= '0' && *p <= '9'; ++p) {
        if (code < 256) code = code * 10 + (*p - '0');
      }
      if (!*p) continue;
      if (code == 8 && *p == '#') {
        // Radix notation 8#101: an octal code.
        code = 0;
        for (++p; *p >= '0' && *p <= '7'; ++p) {
          if (code < 256) code = code * 8 + (*p - '0');
        }
      }
      if (code > 255) continue;
      while (isBlank(*p)) ++p;
      if (*p != '/') continue;
      ++p;
      char *end = p;
      while (*end && !isBlank(*end) && *end != '\r' && *end != '\n') ++end;
      *end = '\0';
      gFree(table[code]);
      table[code] = gCopyString(p);
    } else {
      char *save = nullptr;
      if (strtok_r(buf, " \t", &save)) {
        char *second = strtok_r(nullptr, " \t\n\r", &save);
        if (second && !strcmp(second, "def")) return next;
      }
    }
  }
  return line;
}

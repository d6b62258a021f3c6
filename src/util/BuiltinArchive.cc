// Reading entries of registered archives.  An archive of the current layout
// (marker "tvq!" 0x1A 0x07 0x00) is read with libarchive: its marker is shown
// to libarchive as the RAR format's standard marker, without copying the
// archive: the reader serves the first seven bytes from a patched copy and the
// rest straight from the registered bytes.  libarchive (and the libraries it
// needs) is opened when the first entry is read, not when the engine loads:
// most documents never need one.  An archive of the older layout (marker
// "tvq^"), which libarchive does not read, is walked here (readOlderEntry).
#include "util/BuiltinArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "util/ByteSource.h"
#include "platform/kernel/win32.h"
#include "util/Error.h"
#include "util/GString.h"

const char kBuiltinArchivePath[] = "tavi:archive";

namespace {

const unsigned char kOwnMarker[7] = {'t', 'v', 'q', '!', 0x1A, 0x07, 0x00};
const unsigned char kRarMarker[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
const unsigned char kOlderMarker[4] = {'t', 'v', 'q', '^'};
const char kEntrySeparator[] = " ext:";

struct Registration {
  std::string path;
  const unsigned char *data;
  size_t size;
  bool fileUnwritten = false;  // path names an empty file that gets the bytes on first open
};

std::mutex registryMutex;
std::vector<Registration> registry;
bool builtinLoaded = false;

// The libarchive functions used, looked up once; all null when the library
// cannot be opened.
struct ArchiveApi {
  decltype(&archive_read_new) readNew = nullptr;
  decltype(&archive_read_support_format_rar) supportFormatRar = nullptr;
  decltype(&archive_read_set_read_callback) setReadCallback = nullptr;
  decltype(&archive_read_set_skip_callback) setSkipCallback = nullptr;
  decltype(&archive_read_set_seek_callback) setSeekCallback = nullptr;
  decltype(&archive_read_set_callback_data) setCallbackData = nullptr;
  decltype(&archive_read_open1) open1 = nullptr;
  decltype(&archive_read_next_header) nextHeader = nullptr;
  decltype(&archive_read_data) readData = nullptr;
  decltype(&archive_read_free) readFree = nullptr;
  decltype(&archive_entry_pathname) entryPathname = nullptr;
  decltype(&archive_entry_filetype) entryFiletype = nullptr;
};

template <typename F>
bool lookUp(void *lib, const char *name, F *fn) {
  *fn = reinterpret_cast<F>(dlsym(lib, name));
  return *fn != nullptr;
}

// libarchive, opened on first use; null when it is missing.
const ArchiveApi *archiveApi() {
  static ArchiveApi api;
  static bool ready = false;
  static std::once_flag once;
  std::call_once(once, [] {
    void *lib = nullptr;
    for (const char *name : {"libarchive.so.13", "libarchive.so"}) {
      if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    }
    if (!lib) return;
    ArchiveApi found;
    if (!lookUp(lib, "archive_read_new", &found.readNew) ||
        !lookUp(lib, "archive_read_support_format_rar", &found.supportFormatRar) ||
        !lookUp(lib, "archive_read_set_read_callback", &found.setReadCallback) ||
        !lookUp(lib, "archive_read_set_skip_callback", &found.setSkipCallback) ||
        !lookUp(lib, "archive_read_set_seek_callback", &found.setSeekCallback) ||
        !lookUp(lib, "archive_read_set_callback_data", &found.setCallbackData) ||
        !lookUp(lib, "archive_read_open1", &found.open1) ||
        !lookUp(lib, "archive_read_next_header", &found.nextHeader) ||
        !lookUp(lib, "archive_read_data", &found.readData) ||
        !lookUp(lib, "archive_read_free", &found.readFree) ||
        !lookUp(lib, "archive_entry_pathname", &found.entryPathname) ||
        !lookUp(lib, "archive_entry_filetype", &found.entryFiletype)) {
      dlclose(lib);
      return;
    }
    // The library stays open for the life of the process.
    api = found;
    ready = true;
  });
  return ready ? &api : nullptr;
}

// The reader over one registered archive, for one open.
struct MemoryReader {
  const unsigned char *data;
  size_t size;
  size_t pos;
};

la_ssize_t readBlock(struct archive *, void *user, const void **buffer) {
  MemoryReader *r = static_cast<MemoryReader *>(user);
  if (r->pos < sizeof(kRarMarker)) {
    *buffer = kRarMarker + r->pos;
    size_t n = sizeof(kRarMarker) - r->pos;
    r->pos = sizeof(kRarMarker);
    return static_cast<la_ssize_t>(n);
  }
  if (r->pos >= r->size) return 0;
  size_t n = r->size - r->pos;
  if (n > (1u << 20)) n = 1u << 20;
  *buffer = r->data + r->pos;
  r->pos += n;
  return static_cast<la_ssize_t>(n);
}

la_int64_t skipBytes(struct archive *, void *user, la_int64_t request) {
  MemoryReader *r = static_cast<MemoryReader *>(user);
  if (request <= 0) return 0;
  size_t left = r->size - r->pos;
  size_t n = static_cast<uint64_t>(request) < left ? static_cast<size_t>(request) : left;
  r->pos += n;
  return static_cast<la_int64_t>(n);
}

la_int64_t seekTo(struct archive *, void *user, la_int64_t offset, int whence) {
  MemoryReader *r = static_cast<MemoryReader *>(user);
  la_int64_t base = whence == SEEK_SET   ? 0
                    : whence == SEEK_CUR ? static_cast<la_int64_t>(r->pos)
                                         : static_cast<la_int64_t>(r->size);
  la_int64_t p = base + offset;
  if (p < 0 || p > static_cast<la_int64_t>(r->size)) return ARCHIVE_FATAL;
  r->pos = static_cast<size_t>(p);
  return p;
}

char foldEntryChar(char c) {
  if (c == '\\') return '/';
  return static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

// Looks up the registration whose path prefixes name with " ext:"; returns
// the entry path's start inside name, or null.
const char *findRegistration(const char *name, Registration *out) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex);
  for (const Registration &reg : registry) {
    size_t n = reg.path.size();
    if (strncmp(name, reg.path.c_str(), n) == 0 &&
        strncmp(name + n, kEntrySeparator, sizeof(kEntrySeparator) - 1) == 0) {
      if (out) *out = reg;
      return name + n + sizeof(kEntrySeparator) - 1;
    }
  }
  return nullptr;
}

// Reads the current entry's data whole; false when it is damaged or too big.
bool readEntryData(const ArchiveApi *api, struct archive *a, unsigned char **data, int32_t *size) {
  unsigned char *buf = nullptr;
  size_t len = 0, cap = 0;
  for (;;) {
    if (cap - len < 65536) {
      size_t grow = cap < 65536 ? 65536 : cap;
      if (cap + grow > 0x7FFFFFFFu) grow = 0x7FFFFFFFu - cap;
      if (grow == 0) {
        free(buf);
        return false;
      }
      unsigned char *p = static_cast<unsigned char *>(realloc(buf, cap + grow));
      if (!p) {
        free(buf);
        return false;
      }
      buf = p;
      cap += grow;
    }
    la_ssize_t n = api->readData(a, buf + len, cap - len);
    if (n < 0) {
      free(buf);
      return false;
    }
    if (n == 0) break;
    len += static_cast<size_t>(n);
  }
  if (len == 0) {
    free(buf);
    buf = nullptr;
  }
  *data = buf;
  *size = static_cast<int32_t>(len);
  return true;
}

uint32_t getU16(const unsigned char *p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t getU32(const unsigned char *p) {
  return getU16(p) | (getU16(p + 2) << 16);
}

// The older layout's 16-bit checksum of an entry's data: each byte is added,
// then the sum is rotated left by one bit.
uint16_t olderArchiveChecksum(const unsigned char *p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    sum = (sum + p[i]) & 0xFFFF;
    sum = ((sum << 1) | (sum >> 15)) & 0xFFFF;
  }
  return static_cast<uint16_t>(sum);
}

// The older layout: a main header of the marker, its size (u16, the marker
// included) and flags (u8), then one block per entry up to the end of the
// archive, without an end block.  An entry's block is its header followed by
// its packed data:
//   packed size u32, unpacked size u32, checksum u16 of the unpacked data,
//   header size u16 (the whole header: these 21 bytes, the name and any
//   comment), DOS time u32, DOS attributes u8, flags u8 (0x01 and 0x02 split
//   across volumes, 0x04 encrypted, 0x08 commented), version u8, name size
//   u8, method u8 (0 stored, 1 to 5 compressed), then the name.
// Only stored entries are read: the older compression is not decoded.
const size_t kOlderMainHeaderSize = 7;
const size_t kOlderFileHeaderSize = 21;

enum class OlderResult { kFound, kNotFound, kDamaged };

OlderResult readOlderEntry(const unsigned char *arc, size_t arcSize, const char *entry,
                           unsigned char **data, int32_t *size) {
  if (arcSize < kOlderMainHeaderSize) return OlderResult::kDamaged;
  size_t mainSize = getU16(arc + 4);
  if (mainSize < kOlderMainHeaderSize || mainSize > arcSize) return OlderResult::kDamaged;
  OlderResult result = OlderResult::kNotFound;
  for (size_t pos = mainSize; pos < arcSize;) {
    if (arcSize - pos < kOlderFileHeaderSize) return OlderResult::kDamaged;
    const unsigned char *h = arc + pos;
    uint32_t packed = getU32(h), unpacked = getU32(h + 4);
    uint32_t checksum = getU16(h + 8), headSize = getU16(h + 10);
    uint32_t attributes = h[16], flags = h[17], nameSize = h[19], method = h[20];
    if (headSize < kOlderFileHeaderSize + nameSize || headSize > arcSize - pos ||
        packed > arcSize - pos - headSize)
      return OlderResult::kDamaged;
    std::string name(reinterpret_cast<const char *>(h + kOlderFileHeaderSize), nameSize);
    const unsigned char *bytes = h + headSize;
    pos += headSize + packed;
    if ((attributes & 0x10) || name.find('\0') != std::string::npos ||
        !archiveEntryNamesMatch(name.c_str(), entry))
      continue;
    // An entry that cannot be read goes on to the next one of that name.
    if (flags & 0x07) {
      reportError(-1, "Archive entry '%s' is %s: not read", name.c_str(),
                  (flags & 0x04) ? "encrypted" : "split across volumes");
      continue;
    }
    if (method != 0) {
      reportError(-1, "Archive entry '%s' is compressed with the older archive method: not read",
                  name.c_str());
      continue;
    }
    if (unpacked != packed || packed > 0x7FFFFFFFu) {
      result = OlderResult::kDamaged;
      continue;
    }
    if (olderArchiveChecksum(bytes, packed) != checksum) {
      reportError(-1, "Archive entry '%s' is damaged (checksum mismatch): not read", name.c_str());
      continue;
    }
    unsigned char *buf = nullptr;
    if (packed) {
      buf = static_cast<unsigned char *>(malloc(packed));
      if (!buf) continue;
      memcpy(buf, bytes, packed);
    }
    *data = buf;
    *size = static_cast<int32_t>(packed);
    return OlderResult::kFound;
  }
  return result;
}

}  // namespace

bool archiveEntryNamesMatch(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (foldEntryChar(*a) != foldEntryChar(*b)) return false;
    if (!*a) return true;
  }
}

bool registerArchive(const char *path, const unsigned char *data, size_t size) {
  if (!path || !*path || strstr(path, kEntrySeparator)) return false;
  std::lock_guard<std::mutex> lock(registryMutex);
  for (Registration &reg : registry) {
    if (reg.path == path) {
      reg.data = data;
      reg.size = size;
      return true;
    }
  }
  registry.push_back({path, data, size});
  return true;
}

bool registerArchiveCopy(const char *path, const unsigned char *data, size_t size) {
  if (!registerArchive(path, data, size)) return false;
  std::lock_guard<std::mutex> lock(registryMutex);
  for (Registration &reg : registry)
    if (reg.path == path) reg.fileUnwritten = true;
  return true;
}

bool writeArchiveCopyFile(const char *path) {
  if (!path) return false;
  std::lock_guard<std::mutex> lock(registryMutex);
  for (Registration &reg : registry) {
    if (reg.path != path || !reg.fileUnwritten) continue;
    // The file was made exclusively, empty; it is rewritten in place.
    int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t off = 0; off < reg.size;) {
      ssize_t n = write(fd, reg.data + off, reg.size - off);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        ok = false;
        break;
      }
      off += static_cast<size_t>(n);
    }
    if (close(fd) != 0) ok = false;
    if (ok) reg.fileUnwritten = false;
    return ok;
  }
  return false;
}

void unregisterArchive(const char *path) {
  if (!path) return;
  std::lock_guard<std::mutex> lock(registryMutex);
  for (size_t i = 0; i < registry.size(); ++i) {
    if (registry[i].path == path) {
      registry.erase(registry.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool isArchiveEntryName(const char *name) {
  return findRegistration(name, nullptr) != nullptr;
}

bool readArchiveEntry(const char *name, unsigned char **data, int32_t *size) {
  *data = nullptr;
  *size = 0;
  Registration reg;
  const char *entry = findRegistration(name, &reg);
  if (!entry || !reg.data) return false;
  if (reg.size >= sizeof(kOlderMarker) &&
      memcmp(reg.data, kOlderMarker, sizeof(kOlderMarker)) == 0) {
    OlderResult r = readOlderEntry(reg.data, reg.size, entry, data, size);
    if (r == OlderResult::kDamaged) reportError(-1, "Archive '%s' is damaged", reg.path.c_str());
    return r == OlderResult::kFound;
  }
  if (reg.size < sizeof(kOwnMarker) || memcmp(reg.data, kOwnMarker, sizeof(kOwnMarker)) != 0)
    return false;

  const ArchiveApi *api = archiveApi();
  if (!api) return false;
  MemoryReader reader{reg.data, reg.size, 0};
  struct archive *a = api->readNew();
  if (!a) return false;
  api->supportFormatRar(a);
  api->setReadCallback(a, readBlock);
  api->setSkipCallback(a, skipBytes);
  api->setSeekCallback(a, seekTo);
  api->setCallbackData(a, &reader);
  bool found = false;
  if (api->open1(a) == ARCHIVE_OK) {
    struct archive_entry *e;
    int rc;
    while ((rc = api->nextHeader(a, &e)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
      const char *path = api->entryPathname(e);
      if (!path || api->entryFiletype(e) != AE_IFREG || !archiveEntryNamesMatch(path, entry))
        continue;  // the next header skips this entry's data
      // An entry that does not read goes on to the next one of that name.
      if (readEntryData(api, a, data, size)) {
        found = true;
        break;
      }
    }
  }
  api->readFree(a);
  return found;
}

const char *loadBuiltinArchive() {
  HRSRC res = FindResourceA(platformLibraryModule(), MAKEINTRESOURCEA(904), "COMPRESSED");
  if (!res) return nullptr;
  HGLOBAL mem = LoadResource(platformLibraryModule(), res);
  const unsigned char *bytes = static_cast<const unsigned char *>(LockResource(mem));
  DWORD size = SizeofResource(platformLibraryModule(), res);
  if (!bytes || !registerArchive(kBuiltinArchivePath, bytes, size)) return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex);
  builtinLoaded = true;
  return kBuiltinArchivePath;
}

void unloadBuiltinArchive() {
  unregisterArchive(kBuiltinArchivePath);
  std::lock_guard<std::mutex> lock(registryMutex);
  builtinLoaded = false;
}

const char *builtinArchivePath() {
  std::lock_guard<std::mutex> lock(registryMutex);
  return builtinLoaded ? kBuiltinArchivePath : "";
}

GString *copyBuiltinType1Font(const char *archivePath) {
  const char *dir = platformTempDir();
  if (!archivePath || !*archivePath || !dir) return nullptr;
  std::string entry = std::string(archivePath) + kEntrySeparator + "Fonts\\d050000l.pfb";
  ByteSource font;
  if (!font.open(entry.c_str(), "rb")) return nullptr;
  std::string path = std::string(dir) + "/d050000l.pfb";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? new GString(dir) : nullptr;
  char buf[65536];
  bool ok = true;
  for (size_t n; ok && (n = font.read(buf, sizeof(buf))) > 0;) {
    for (size_t off = 0; off < n;) {
      ssize_t w = write(fd, buf + off, n - off);
      if (w <= 0) {
        ok = false;
        break;
      }
      off += static_cast<size_t>(w);
    }
  }
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(path.c_str());
    return nullptr;
  }
  return new GString(dir);
}

// Kernel services: the thread's last error and module file names.
#include "platform/kernel/win32.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace {
// Every thread starts at 0 and sees only its own code. GetModuleFileNameA leaves it alone on
// success, so it means something only after a call has failed.
thread_local DWORD lastError = 0;
}  // namespace

struct PlatformModule {
  int unused;
};

void SetLastError(DWORD code) {
  lastError = code;
}

DWORD GetLastError() {
  return lastError;
}

HMODULE platformLibraryModule() {
  static PlatformModule library{0};
  return &library;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char path[4096];
  size_t n = 0;
  if (module == nullptr) {
    // readlink writes no NUL, so n alone carries the length up to the final copy.
    ssize_t r = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (r > 0) n = static_cast<size_t>(r);
  } else {
    // The library's own file: the object that holds this function.
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&GetModuleFileNameA), &info) && info.dli_fname) {
      n = strnlen(info.dli_fname, sizeof(path) - 1);
      memcpy(path, info.dli_fname, n);
    }
  }
  if (n == 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    buffer[0] = '\0';
    return 0;
  }
  // One byte is kept for the NUL: a 20-character path and size 10 give 9 characters.
  if (n >= size) n = size - 1;
  memcpy(buffer, path, n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// Works on magnitudes, then restores the sign: -7 * 1 / 2 gives (7 + 1) / 2 = 4, so -4. A result
// outside int also gives -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -static_cast<int64_t>(c) : c;
  int64_t q = (ap + ac / 2) / ac;
  if ((p < 0) != (c < 0)) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

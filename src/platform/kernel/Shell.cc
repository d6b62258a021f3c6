#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <mutex>
#include <string>

#include "platform/kernel/Utf8.h"
#include "platform/kernel/WinShell.h"
#include "platform/testing/PlatformTesting.h"

namespace {

// Starts the desktop's opener on the address in a grandchild, so that no
// zombie is left and the caller does not wait for the browser.
bool runDesktopOpener(const char *address) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (fork() == 0) {
      execlp("xdg-open", "xdg-open", address, static_cast<char *>(nullptr));
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::mutex recordLock;
std::vector<std::string> &records() {
  static auto *list = new std::vector<std::string>;
  return *list;
}

// The default opener: records every address it is given, and on a desktop
// (DISPLAY set) also hands it to the desktop's opener.
int openWithDesktop(const char *address, void *) {
  {
    std::lock_guard<std::mutex> hold(recordLock);
    records().push_back(address);
  }
  const char *display = getenv("DISPLAY");
  if (display && *display) return runDesktopOpener(address) ? 1 : 0;
  return 1;
}

std::mutex handlerLock;
ShellOpenHandler handler = openWithDesktop;
void *handlerData = nullptr;

HINSTANCE result(intptr_t code) {
  return reinterpret_cast<HINSTANCE>(code);
}

std::string utf16ToUtf8(const uint16_t *s) {
  std::string out;
  if (!s) return out;
  for (; *s; ++s) {
    uint32_t c = *s;
    if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    char bytes[kMaxUtf8Bytes];
    out.append(bytes, writeUtf8(c, bytes, kMaxUtf8Bytes));
  }
  return out;
}

}  // namespace

void setShellOpenHandler(ShellOpenHandler h, void *data) {
  std::lock_guard<std::mutex> hold(handlerLock);
  handler = h ? h : openWithDesktop;
  handlerData = h ? data : nullptr;
}

bool isShellOpenableAddress(const char *address) {
  if (!address) return false;
  static const char *const schemes[] = {"http://", "https://", "mailto:"};
  bool known = false;
  for (const char *scheme : schemes) {
    size_t n = std::strlen(scheme);
    if (!strncasecmp(address, scheme, n) && address[n]) known = true;
  }
  if (!known) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(address); *p; ++p)
    if (*p < 0x20 || *p == 0x7F) return false;
  return true;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, int) {
  // Only "open" (or the default verb) of an address; parameters and the
  // folder have no meaning for an address and are not passed on.
  if (operation && *operation && strcasecmp(operation, "open")) return result(2);
  if (!isShellOpenableAddress(file)) return result(2);
  ShellOpenHandler h;
  void *data;
  {
    std::lock_guard<std::mutex> hold(handlerLock);
    h = handler;
    data = handlerData;
  }
  return h(file, data) ? result(42) : result(5);
}

HINSTANCE ShellExecuteW(HWND window, const uint16_t *operation, const uint16_t *file,
                        const uint16_t *parameters, const uint16_t *directory, int showCommand) {
  std::string op = utf16ToUtf8(operation), f = utf16ToUtf8(file), p = utf16ToUtf8(parameters),
              d = utf16ToUtf8(directory);
  return ShellExecuteA(window, operation ? op.c_str() : nullptr, file ? f.c_str() : nullptr,
                       parameters ? p.c_str() : nullptr, directory ? d.c_str() : nullptr,
                       showCommand);
}

std::vector<std::string> platformOpenedAddresses(bool clear) {
  std::lock_guard<std::mutex> hold(recordLock);
  std::vector<std::string> out = records();
  if (clear) records().clear();
  return out;
}

/*
 * Passes addresses to ShellExecute with a handler installed in place of a real opener, and checks
 * both the returned code and what reached the handler. Web and mail addresses get through
 * unchanged; the rest are refused before the handler runs. The handler stays installed until
 * replaced, so each test clears it at its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/WinShell.h"
#include "platform/testing/PlatformTesting.h"

namespace {

// The data pointer is the vector given at installation. Answering 1 reports the address as opened;
// 0 would decline it.
int record(const char *address, void *data) {
  static_cast<std::vector<std::string> *>(data)->push_back(address);
  return 1;
}

// ShellExecute returns a number dressed as a handle: above 32 means success, lower values are
// error codes.
intptr_t code(HINSTANCE h) {
  return reinterpret_cast<intptr_t>(h);
}

TEST(ShellTest, OpensOnlyWebAndMailAddressesAsOneArgument) {
  std::vector<std::string> opened;
  setShellOpenHandler(record, &opened);
  struct Case {
    const char *address;
    bool open;
  } cases[] = {
      {"http://example.org/a b", true},
      {"HTTPS://example.org/?q=1;rm -rf /", true},
      {"mailto:someone@example.org", true},
      {"http://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"C:\\Windows\\system32\\cmd.exe", false},
      {"http://example.org/\nsecond line", false},
      {"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    opened.clear();
    // The "-x" parameter must not show up: the handler is expected to get the address alone.
    intptr_t r = code(ShellExecuteA(nullptr, "open", c.address, "-x", nullptr, 1));
    EXPECT_EQ(r > 32, c.open);
    EXPECT_EQ(opened, c.open ? std::vector<std::string>{c.address} : std::vector<std::string>{});
  }
  EXPECT_EQ(code(ShellExecuteA(nullptr, "print", "http://example.org", nullptr, nullptr, 1)), 2);
  EXPECT_EQ(code(ShellExecuteA(nullptr, nullptr, nullptr, nullptr, nullptr, 1)), 2);
  const uint16_t wide[] = {'h', 't', 't', 'p', ':', '/', '/', 'x', 0x00E9, 0};
  opened.clear();
  EXPECT_GT(code(ShellExecuteW(nullptr, nullptr, wide, nullptr, nullptr, 1)), 32);
  // The wide U+00E9 arrives as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(opened, std::vector<std::string>{"http://x\xC3\xA9"});
  // The handler still points at the local vector, so it must go before the vector does.
  setShellOpenHandler(nullptr, nullptr);
}

TEST(ShellTest, DeclinedByTheHandler) {
  setShellOpenHandler([](const char *, void *) { return 0; }, nullptr);
  EXPECT_EQ(code(ShellExecuteA(nullptr, "open", "https://example.org", nullptr, nullptr, 1)), 5);
  setShellOpenHandler(nullptr, nullptr);
}

}  // namespace

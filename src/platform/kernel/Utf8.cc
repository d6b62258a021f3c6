#include "platform/kernel/Utf8.h"

int writeUtf8(uint32_t u, char *buf, int bufSize) {
  int n = u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : u < 0x110000 ? 4 : 0;
  if (n == 0 || bufSize < n) return 0;
  if (n == 1) {
    buf[0] = static_cast<char>(u);
    return 1;
  }
  // The lead byte carries the length in its high bits; each continuation
  // byte carries six bits under 10.
  static const uint8_t kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (int i = n - 1; i > 0; --i) {
    buf[i] = static_cast<char>(0x80 | (u & 0x3F));
    u >>= 6;
  }
  buf[0] = static_cast<char>(kLead[n] | u);
  return n;
}

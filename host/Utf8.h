// The host's output is UTF-8; the library hands out UTF-16 (outline titles,
// page text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends the code point c as UTF-8.
void appendUtf8(std::string &out, uint32_t c);

// n UTF-16 units as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(const uint16_t *s, size_t n);

// UTF-8, the byte form of Unicode that the desktop's programs take and that
// text output may be asked for: a code point below 0x80 is one byte, below
// 0x800 two, below 0x10000 three and below 0x110000 four.
#pragma once

#include <cstdint>

// The longest UTF-8 form of one code point.
constexpr int kMaxUtf8Bytes = 4;

// Writes u as UTF-8 into buf, which has room for bufSize bytes, and returns
// the count written: 0 when u is 0x110000 or more or its bytes do not fit.
int writeUtf8(uint32_t u, char *buf, int bufSize);

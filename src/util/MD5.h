// MD5 message digest (RFC 1321).  The standard security handler derives its
// file key, its password checks and every per-object key from it.
#pragma once

#include <cstddef>

// The 16-byte digest of length bytes; out may be the input buffer.
void md5Digest(const unsigned char *bytes, size_t length, unsigned char *out);

// Wiping of secrets: passwords, padded password blocks, file and object keys
// and cipher states are cleared with a write the compiler cannot drop.
#pragma once

#include <cstddef>
#include <cstring>

inline void secureWipe(void *p, size_t n) {
  if (!p || !n) return;
  explicit_bzero(p, n);
}

// Clears an object of trivially copyable type in place.
template <class T>
inline void secureWipeValue(T &v) {
  secureWipe(&v, sizeof v);
}

// Resources compiled into the library, looked up by type and name.
#include "platform/kernel/win32.h"
#include "platform/kernel/ResourceTable.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// A resource key as Windows takes it: a number in a pointer, "#123", or a name.
struct Key {
  const char *name = nullptr;
  int id = -1;
};

// Exactly one of name and id gets set: "#16" and the number 16 both give id 16. A malformed or too
// large number such as "#12x" leaves id at -1 and name null, so it matches no row numbered 0 or
// more.
Key parseKey(LPCSTR p) {
  Key k;
  if (IS_INTRESOURCE(p)) {
    k.id = static_cast<int>(reinterpret_cast<uintptr_t>(p));
  } else if (p[0] == '#') {
    char *end = nullptr;
    long v = strtol(p + 1, &end, 10);
    if (end != p + 1 && *end == '\0' && v >= 0 && v <= 0xFFFF) k.id = static_cast<int>(v);
  } else {
    k.name = p;
  }
  return k;
}

// A named row is never found by number, nor a numbered row by name.
bool matches(const Key &k, const char *name, int id) {
  if (k.name) return name && strcasecmp(k.name, name) == 0;
  return !name && k.id == id;
}

}  // namespace

// The first matching row wins. The result points into the constant table, so LoadResource can hand
// it on unchanged and nothing has to be freed.
HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Key n = parseKey(name), t = parseKey(type);
  for (int i = 0; i < kPlatformResourceCount; ++i) {
    const PlatformResource &r = kPlatformResources[i];
    if (matches(t, r.typeName, r.typeId) && matches(n, r.name, r.id)) return &r;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  return resource;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? static_cast<DWORD>(resource->end - resource->data) : 0;
}

LPVOID LockResource(HGLOBAL resource) {
  return resource ? const_cast<unsigned char *>(resource->data) : nullptr;
}

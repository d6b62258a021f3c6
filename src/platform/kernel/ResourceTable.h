// The table of resources compiled into the library (generated at build time).
// It holds only constants, so it is ready before any initialiser runs: the
// library's load code reads it from a constructor.
#pragma once

struct PlatformResource {
  const char *typeName;  // a named type such as "COMPRESSED", or null
  int typeId;            // a numbered type when typeName is null
  const char *name;      // a named resource, or null
  int id;                // a numbered resource when name is null
  const unsigned char *data;
  const unsigned char *end;  // one past the last byte
};

extern const PlatformResource kPlatformResources[];
extern const int kPlatformResourceCount;

// The table of resources compiled into the library (generated at build time).
#pragma once

struct PlatformResource {
  const char *typeName;  // a named type such as "COMPRESSED", or null
  int typeId;            // a numbered type when typeName is null
  const char *name;      // a named resource, or null
  int id;                // a numbered resource when name is null
  const unsigned char *data;
  unsigned long size;
};

extern const PlatformResource kPlatformResources[];
extern const int kPlatformResourceCount;

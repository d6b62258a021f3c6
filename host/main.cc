// tavi: a small host program that drives the library through include/tavi.h.
#include <cstdio>
#include <cstring>

#include "tavi.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: tavi COMMAND ARGS...\n"
          "commands:\n"
          "  version             print the library's viewer-creation check and exit\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  if (!strcmp(argv[1], "version")) {
    printf("tavi 0.1 (TVV_Create answers %d)\n", TVV_Create(nullptr, nullptr, nullptr));
    return 0;
  }
  return usage();
}

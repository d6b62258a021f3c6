// The structural check of the PostScript fuzz target, compiled without
// coverage instrumentation: it reads every byte of the output, and its own
// branches say nothing about the engine, so instrumenting it would only make
// each run slower and feed the fuzzer features of the checker.
#include "fuzz/PSStructureCheck.h"

#include "support/PSStructure.h"

std::string fuzzStructuralFault(const std::string &ps) {
  return pstest::structuralFault(ps);
}

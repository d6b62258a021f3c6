// The PostScript structural check, built outside the fuzzer's coverage.
#pragma once

#include <string>

// Empty when the text is sound; otherwise what is wrong.
std::string fuzzStructuralFault(const std::string &ps);

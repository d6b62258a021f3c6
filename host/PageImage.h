// Writing a page bitmap that the library handed out to an image file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tavi.h"

// Writes the bitmap as PNG when the path ends in ".png", else as a 24-bit
// BMP; false with a message on failure.
bool writePageImage(HBITMAP bitmap, const std::string &path, std::string *error);
// Writes top-down rows of 24-bit B, G, R pixels, rowBytes apart, the same
// way.
bool writeImageRows(const std::vector<uint8_t> &rows, int w, int h, int rowBytes,
                    const std::string &path, std::string *error);

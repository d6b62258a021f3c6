// Writing a page bitmap that the library handed out to an image file.
#pragma once

#include <string>

#include "tavi.h"

// Writes the bitmap as PNG when the path ends in ".png", else as a 24-bit
// BMP; false with a message on failure.
bool writePageImage(HBITMAP bitmap, const std::string &path, std::string *error);

// Writing a page bitmap from TVD_GetPageBitmap as an image file.
#pragma once

#include <cstdint>
#include <string>

#include "tavi.h"

enum class ImageFormat { kPng, kBmp, kPpm, kPam };

// The format a name such as "png" or "PAM" stands for; false when unknown.
bool imageFormatFromName(const std::string &name, ImageFormat *format);
// The format an output path's extension gives; false when the extension is
// none of png, bmp, ppm and pam.
bool imageFormatFromPath(const std::string &path, ImageFormat *format);

// Writes the bitmap to path ("-" for standard output).  dpi goes into the
// file where the format records a resolution.  false with a reason on failure.
bool writePageImage(HBITMAP bitmap, const std::string &path, ImageFormat format, double dpi,
                    std::string *error);
// Writes top-down rows of 24-bit blue, green, red pixels, rowBytes apart,
// the same way.
bool writeImageRows(uint8_t *rows, int w, int h, int rowBytes, const std::string &path,
                    ImageFormat format, double dpi, std::string *error);

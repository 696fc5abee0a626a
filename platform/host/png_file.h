// A picture as an 8-bit RGB PNG file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/vga/vga.h"

namespace host {

// Writes width x height pixels, row by row, to an open file; false when it could not (libpng says
// nothing of it on stderr: the caller does). The file stays open.
bool write_png(std::FILE* file, int width, int height, const std::vector<vga::Rgb>& pixels);

// The same to a file of that name, made or emptied; false when it could not.
bool write_png(const std::string& path, int width, int height, const std::vector<vga::Rgb>& pixels);

}  // namespace host

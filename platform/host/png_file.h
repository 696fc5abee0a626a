// A picture as an 8-bit RGB PNG file.
#pragma once

#include <string>
#include <vector>

#include "platform/vga/vga.h"

namespace host {

// Writes width x height pixels, row by row, to path; false when it could not.
bool write_png(const std::string& path, int width, int height, const std::vector<vga::Rgb>& pixels);

}  // namespace host

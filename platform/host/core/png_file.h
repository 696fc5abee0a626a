// A picture as a PNG file: the screen's as a palette picture, or any as 8-bit RGB.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/vga/vga.h"

namespace host {

// Writes width x height pixels, row by row, to an open file; false when it could not (nothing is
// said of it on stderr: the caller does). The file stays open.
bool write_png(std::FILE* file, int width, int height, const std::vector<vga::Rgb>& pixels);

// A picture's rows, one at a time: row y's bytes, left as they are until the next call.
using RowSource = std::function<const std::uint8_t*(int y)>;

// A palette picture made in memory, the PNG file's bytes in png: packed rows of `bits` (4 or 8) a
// pixel, each value one of the first 2^bits colours, asked for in order; at most 4096 x 4096. It
// decodes to the same RGB pixels as the picture itself. False when it could not be made.
bool png_palette(std::vector<std::uint8_t>& png, int width, int height, int bits,
                 const std::array<vga::Rgb, 256>& colours, const RowSource& row);

}  // namespace host

// A thumbnail of the screen: the part a view draws, as a monitor shows it (any
// mode over the 4:3 area of 640x480), scaled down by area to fit a square.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/vga/vga.h"

namespace host {

struct Picture {
    int width = 0, height = 0;
    std::vector<vga::Rgb> pixels;  // row by row
};

// A picture's rows, asked for in order, each once (a row is asked for again only right after
// itself): row y's width pixels, left as they are until the next call.
using RgbRows = std::function<const vga::Rgb*(int y)>;

// A picture of width x height pixels, the part of a screen of screen_width x screen_height pixels that a
// view draws, at the size a monitor shows it, made smaller where that is more than size on either
// side. Each pixel of the thumbnail is the mean of the picture's area it covers, a part pixel by its
// part.
Picture thumbnail(int width, int height, const RgbRows& row, int screen_width, int screen_height, int size);
inline Picture thumbnail(const Picture& drawn, int screen_width, int screen_height, int size) {
    return thumbnail(
        drawn.width, drawn.height, [&](int y) { return &drawn.pixels[static_cast<std::size_t>(y) * drawn.width]; },
        screen_width, screen_height, size);
}

}  // namespace host

// A thumbnail of the screen: the part a view draws, as a monitor shows it (any
// mode over the 4:3 area of 640x480), scaled down by area to fit a square.
#pragma once

#include <vector>

#include "platform/vga/vga.h"

namespace host {

struct Picture {
    int width = 0, height = 0;
    std::vector<vga::Rgb> pixels;  // row by row
};

// A picture of width x height pixels, the part of a screen of screen_width x screen_height pixels that a
// view draws, at the size a monitor shows it, made smaller where that is more than size on either
// side. Each pixel of the thumbnail is the mean of the picture's area it covers, a part pixel by its
// part.
Picture thumbnail(const Picture& drawn, int screen_width, int screen_height, int size);

}  // namespace host

#include "platform/host/thumbnailer/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/host/core/window_frame.h"

namespace host {

namespace {

// How much of each pixel of the picture, from `first` on, one pixel of the thumbnail takes along an axis, in
// parts of which a source pixel has `out` and a thumbnail pixel `in`.
struct Share {
    int first;
    std::vector<std::int64_t> parts;
};

// Thumbnail pixel i of `out` covers the picture's pixels [i * in / out, (i + 1) * in / out) of `in`.
std::vector<Share> shares(int in, int out) {
    std::vector<Share> axis(out);
    for (int i = 0; i < out; ++i) {
        const std::int64_t begin = std::int64_t{i} * in, end = begin + in;
        Share& s = axis[i];
        s.first = static_cast<int>(begin / out);
        for (std::int64_t p = begin / out; p * out < end; ++p)
            s.parts.push_back(std::min((p + 1) * out, end) - std::max(p * out, begin));
    }
    return axis;
}

}  // namespace

Picture thumbnail(const Picture& drawn, int screen_width, int screen_height, int size) {
    const int width = drawn.width, height = drawn.height;
    // Shown on the monitor, the screen fills the area whatever its pixels: a pixel of 320x200 is 2 units
    // wide and 2.4 high.
    const double shown_width = static_cast<double>(width) * WindowGeometry::area_width / screen_width;
    const double shown_height = static_cast<double>(height) * WindowGeometry::area_height / screen_height;
    const double scale = std::min(1.0, size / std::max(shown_width, shown_height));
    Picture t;
    t.width = std::max(1, static_cast<int>(std::lround(shown_width * scale)));
    t.height = std::max(1, static_cast<int>(std::lround(shown_height * scale)));
    const std::vector<Share> columns = shares(width, t.width), rows = shares(height, t.height);
    t.pixels.reserve(static_cast<std::size_t>(t.width) * t.height);
    // Exact sums, so that every host makes the same bytes: each pixel's parts add up to the area.
    const std::int64_t area = std::int64_t{width} * height;
    for (const Share& row : rows) {
        for (const Share& column : columns) {
            std::int64_t red = 0, green = 0, blue = 0;
            for (std::size_t j = 0; j < row.parts.size(); ++j) {
                const vga::Rgb* line = &drawn.pixels[static_cast<std::size_t>(row.first + static_cast<int>(j)) * width];
                for (std::size_t i = 0; i < column.parts.size(); ++i) {
                    const vga::Rgb c = line[column.first + static_cast<int>(i)];
                    const std::int64_t part = row.parts[j] * column.parts[i];
                    red += part * c.red;
                    green += part * c.green;
                    blue += part * c.blue;
                }
            }
            auto level = [&](std::int64_t sum) { return static_cast<std::uint8_t>((2 * sum + area) / (2 * area)); };
            t.pixels.push_back({level(red), level(green), level(blue)});
        }
    }
    return t;
}

}  // namespace host

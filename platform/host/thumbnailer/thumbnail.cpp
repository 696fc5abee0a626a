#include "platform/host/thumbnailer/thumbnail.h"

#include <algorithm>
#include <cmath>

#include "platform/host/core/window_frame.h"

namespace host {

namespace {

// How much of each source pixel, from `first` on, one pixel of the thumbnail takes along an axis.
struct Share {
    int first;
    std::vector<double> weights;  // adding up to 1
};

// Thumbnail pixel i of `out` covers source pixels [i * in / out, (i + 1) * in / out) of `in`, from `from`.
std::vector<Share> shares(int from, int in, int out) {
    std::vector<Share> axis(out);
    const double step = static_cast<double>(in) / out;
    for (int i = 0; i < out; ++i) {
        const double begin = i * step, end = (i + 1) * step;
        Share& s = axis[i];
        s.first = from + static_cast<int>(begin);
        for (int p = static_cast<int>(begin); p < in && p < end; ++p)
            s.weights.push_back((std::min<double>(p + 1, end) - std::max<double>(p, begin)) / step);
    }
    return axis;
}

}  // namespace

Picture thumbnail(const std::vector<vga::Rgb>& screen, int screen_width, int screen_height, int x, int y, int width,
                  int height, int size) {
    // Shown on the monitor, the screen fills the area whatever its pixels: a pixel of 320x200 is 2 units
    // wide and 2.4 high.
    const double shown_width = static_cast<double>(width) * WindowGeometry::area_width / screen_width;
    const double shown_height = static_cast<double>(height) * WindowGeometry::area_height / screen_height;
    const double scale = std::min(1.0, size / std::max(shown_width, shown_height));
    Picture t;
    t.width = std::max(1, static_cast<int>(std::lround(shown_width * scale)));
    t.height = std::max(1, static_cast<int>(std::lround(shown_height * scale)));
    const std::vector<Share> columns = shares(x, width, t.width), rows = shares(y, height, t.height);
    t.pixels.reserve(static_cast<std::size_t>(t.width) * t.height);
    for (const Share& row : rows) {
        for (const Share& column : columns) {
            double red = 0, green = 0, blue = 0;
            for (std::size_t j = 0; j < row.weights.size(); ++j) {
                const vga::Rgb* line =
                    &screen[static_cast<std::size_t>(row.first + static_cast<int>(j)) * screen_width];
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    const vga::Rgb c = line[column.first + static_cast<int>(i)];
                    const double w = row.weights[j] * column.weights[i];
                    red += w * c.red;
                    green += w * c.green;
                    blue += w * c.blue;
                }
            }
            auto level = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
            t.pixels.push_back({level(red), level(green), level(blue)});
        }
    }
    return t;
}

}  // namespace host

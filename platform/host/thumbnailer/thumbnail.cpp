#include "platform/host/thumbnailer/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/host/core/window_frame.h"

namespace host {

namespace {

// Along one axis, for each pixel of the thumbnail: the first pixel of the picture it takes from, and how
// much of each of `count` pixels from there (in parts of which a picture pixel has `out` and a thumbnail
// pixel `in`); one that covers fewer has parts of 0 after its own. Every pixel has the same count, so
// that the loops over them take the same turns each time.
struct Axis {
    int count = 0;
    std::vector<int> first;
    std::vector<std::uint32_t> parts;  // count for each pixel
};

// Thumbnail pixel i of `out` covers the picture's pixels [i * in / out, (i + 1) * in / out) of `in`.
Axis axis(int in, int out) {
    Axis a;
    for (int i = 0; i < out; ++i) {
        const std::int64_t begin = std::int64_t{i} * in, end = begin + in;
        a.count = std::max(a.count, static_cast<int>((end + out - 1) / out - begin / out));
    }
    a.first.resize(static_cast<std::size_t>(out));
    a.parts.resize(static_cast<std::size_t>(out) * a.count);
    for (int i = 0; i < out; ++i) {
        const std::int64_t begin = std::int64_t{i} * in, end = begin + in;
        a.first[i] = static_cast<int>(begin / out);
        std::uint32_t* parts = &a.parts[static_cast<std::size_t>(i) * a.count];
        for (std::int64_t p = begin / out; p * out < end; ++p)
            *parts++ = static_cast<std::uint32_t>(std::min((p + 1) * out, end) - std::max(p * out, begin));
    }
    return a;
}

}  // namespace

Picture thumbnail(int width, int height, const RgbRows& row_of, int screen_width, int screen_height, int size) {
    // Shown on the monitor, the screen fills the area whatever its pixels: a pixel of 320x200 is 2 units
    // wide and 2.4 high.
    const double shown_width = static_cast<double>(width) * WindowGeometry::area_width / screen_width;
    const double shown_height = static_cast<double>(height) * WindowGeometry::area_height / screen_height;
    const double scale = std::min(1.0, size / std::max(shown_width, shown_height));
    Picture t;
    t.width = std::max(1, static_cast<int>(std::lround(shown_width * scale)));
    t.height = std::max(1, static_cast<int>(std::lround(shown_height * scale)));
    const Axis columns = axis(width, t.width), rows = axis(height, t.height);
    // Exact sums: each thumbnail pixel's parts add up to the picture's area (its width times its
    // height, at most 640x480), so a sum of parts times levels up to 255 fits 32 bits. The mean,
    // rounded half up, is (2 sum + area) / (2 area): a multiplication by the reciprocal, rounded up, of
    // 2 area in 48 bits of fraction, exact for a numerator below 2^28 and a divisor below 2^20 (a
    // division for each byte would cost more than the rest of the scaling).
    const std::uint64_t area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (area > 640 * 480) throw std::length_error("a picture larger than the screen");
    const std::uint64_t reciprocal = ((std::uint64_t{1} << 48) + 2 * area - 1) / (2 * area);
    auto level = [&](std::uint32_t sum) {
        return static_cast<std::uint8_t>(((2 * std::uint64_t{sum} + area) * reciprocal) >> 48);
    };
    t.pixels.resize(static_cast<std::size_t>(t.width) * t.height);
    vga::Rgb* out = t.pixels.data();
    // By rows of the thumbnail: the rows of the picture it covers summed down, each by its part (a
    // row shared by two rows of the thumbnail, the last of one and the first of the next, is asked for
    // once), then across into the thumbnail's columns. The sums down have room for the pixels a
    // column's count may reach past the picture's last, with parts of 0.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint32_t> down(row_bytes + static_cast<std::size_t>(columns.count) * 3);
    int last_row = -1;
    const std::uint8_t* line = nullptr;
    for (int r = 0; r < t.height; ++r) {
        for (int j = 0; j < rows.count; ++j) {
            const std::uint32_t part = rows.parts[static_cast<std::size_t>(r) * rows.count + j];
            if (part == 0) break;
            if (const int y = rows.first[r] + j; y != last_row) {
                last_row = y;
                line = reinterpret_cast<const std::uint8_t*>(row_of(y));
            }
            std::uint32_t* __restrict sums = down.data();
            if (j == 0)
                for (std::size_t k = 0; k < row_bytes; ++k) sums[k] = part * line[k];
            else
                for (std::size_t k = 0; k < row_bytes; ++k) sums[k] += part * line[k];
        }
        const std::uint32_t* parts = columns.parts.data();
        for (int c = 0; c < t.width; ++c, parts += columns.count) {
            const std::uint32_t* from = &down[static_cast<std::size_t>(columns.first[c]) * 3];
            std::uint32_t red = 0, green = 0, blue = 0;
            for (int i = 0; i < columns.count; ++i, from += 3) {
                red += parts[i] * from[0];
                green += parts[i] * from[1];
                blue += parts[i] * from[2];
            }
            *out++ = {level(red), level(green), level(blue)};
        }
    }
    return t;
}

}  // namespace host

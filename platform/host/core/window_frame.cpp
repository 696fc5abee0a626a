/*
 * Fits the screen into a window of any size and paints it there. place chooses the rectangle and
 * the kind of scaling, for opening when a window first appears and for draw at each frame. draw
 * scans the screen out, blackens the border, then repeats source pixels at a whole scale or blends
 * neighbours with the weights sharp gives. The source size comes from the Vga, so it need not be
 * 640x480.
 */
#include "platform/host/core/window_frame.h"

#include <algorithm>
#include <cstring>

namespace host {

// In a 1920x1040 area with a 30-pixel title bar alone, 1920x1010 is left inside: scale 2 gives
// 1280x960 at x 320, y 55.
WindowGeometry::Rect WindowGeometry::opening(Rect usable, Borders frame, const Settings&) {
    const int across = frame.left + frame.right, down = frame.top + frame.bottom;
    const int width = usable.width - across, height = usable.height - down;
    // At least the picture's own size, else the largest whole scale, or 4:3 area, that place gives.
    const Placement inside =
        width < area_width || height < area_height ? Placement{0, 0, area_width, area_height, 1} : place(width, height);
    const int x = usable.x + std::max(0, (width - inside.width) / 2) + frame.left;
    const int y = usable.y + std::max(0, (height - inside.height) / 2) + frame.top;
    return {x, y, inside.width, inside.height};
}

WindowGeometry::Placement WindowGeometry::place(int window_width, int window_height) {
    // A window of no size counts as one pixel, and the result is at least 1x1, so the sizes sharp
    // and source divide by are not zero.
    window_width = std::max(window_width, 1);
    window_height = std::max(window_height, 1);
    const int scale = std::min(window_width / area_width, window_height / area_height);
    int width, height;
    if (scale >= 2) {
        width = area_width * scale;
        height = area_height * scale;
    } else {
        // A 1000x700 window has scale 1, so its picture is 933x699 at x 33, y 0, with scale given
        // as 0.
        width = std::min(window_width, window_height * 4 / 3);
        height = std::min(window_height, width * 3 / 4);
    }
    return {(window_width - width) / 2, (window_height - height) / 2, std::max(width, 1), std::max(height, 1),
            scale >= 2 ? scale : 0};
}

// With 640 pixels over 933, k is 2 and prescaled 1280: d = 1 gives u = 398, so prescaled pixels 1
// and 2, which are source pixels 0 and 1, with weight 142.
WindowGeometry::Blend WindowGeometry::sharp(int d, int size, int window_size) {
    // Prescaled by the whole factor that reaches the window's size, then sampled linearly.
    const long long k = std::max<long long>(1, (window_size + size - 1) / size), prescaled = k * size;
    // The prescaled position of the pixel's centre, in 1/256ths: (d + 0.5) * prescaled / window_size - 0.5.
    const long long u = ((2LL * d + 1) * prescaled * 256 / (2LL * window_size)) - 128;
    // Clamped at both ends, so the edge pixels never read outside the source.
    const long long i = std::clamp<long long>(u >> 8, 0, prescaled - 1), next = std::min(i + 1, prescaled - 1);
    const int first = static_cast<int>(i / k), second = static_cast<int>(next / k);
    // Before the first centre u is negative and its low bits are no weight; two copies of one
    // source pixel need no blending.
    const int weight = u < 0 || first == second ? 0 : static_cast<int>(u & 0xFF);
    return {first, second, weight};
}

namespace {

std::uint32_t xrgb(vga::Rgb c) { return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue; }

}  // namespace

void WindowFrame::draw(const vga::Vga& vga, std::uint8_t* pixels, int frame_width, int frame_height,
                       std::ptrdiff_t pitch) {
    vga.scan_out(picture_);
    const vga::Rgb* picture = picture_.data();
    const int width = vga.width(), height = vga.height();
    const WindowGeometry::Placement p = WindowGeometry::place(frame_width, frame_height);
    // pitch counts bytes, so the offset is added before the cast to 32-bit pixels.
    auto line_at = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
    };
    for (int y = 0; y < frame_height; ++y) {  // black around the picture
        std::uint32_t* line = line_at(y);
        if (y < p.y || y >= p.y + p.height) {
            std::fill(line, line + frame_width, 0u);
        } else {
            std::fill(line, line + p.x, 0u);
            std::fill(line + p.x + p.width, line + frame_width, 0u);
        }
    }
    if (p.scale) {
        columns_.resize(static_cast<std::size_t>(p.width));
        // Worked out once a frame, as every line uses the same columns.
        for (int x = 0; x < p.width; ++x) columns_[x] = WindowGeometry::source(x, width, p.width);
        // Matches no source line, so the first line is always drawn and never copied from above.
        int previous_source = -1;
        for (int y = 0; y < p.height; ++y) {
            std::uint32_t* line = line_at(p.y + y) + p.x;
            const int source_line = WindowGeometry::source(y, height, p.height);
            // Lines from the same source line are equal: at scale 2 every second one is a copy,
            // when a 480-line source is shown.
            if (source_line == previous_source) {
                std::memcpy(line, line_at(p.y + y - 1) + p.x, static_cast<std::size_t>(p.width) * 4);
                continue;
            }
            previous_source = source_line;
            const vga::Rgb* src = picture + static_cast<std::ptrdiff_t>(source_line) * width;
            for (int x = 0; x < p.width; ++x) line[x] = xrgb(src[columns_[x]]);
        }
        return;
    }
    blends_.resize(static_cast<std::size_t>(p.width));
    for (int x = 0; x < p.width; ++x) blends_[x] = WindowGeometry::sharp(x, width, p.width);
    auto mix = [](vga::Rgb a, vga::Rgb b, int w) {
        // The 128 rounds to nearest, and a weight of 0 gives back u exactly.
        auto one = [w](int u, int v) { return static_cast<std::uint8_t>((u * (256 - w) + v * w + 128) >> 8); };
        return vga::Rgb{one(a.red, b.red), one(a.green, b.green), one(a.blue, b.blue)};
    };
    for (int y = 0; y < p.height; ++y) {
        const WindowGeometry::Blend row = WindowGeometry::sharp(y, height, p.height);
        const vga::Rgb* upper = picture + static_cast<std::ptrdiff_t>(row.first) * width;
        const vga::Rgb* lower = picture + static_cast<std::ptrdiff_t>(row.second) * width;
        std::uint32_t* line = line_at(p.y + y) + p.x;
        for (int x = 0; x < p.width; ++x) {
            const WindowGeometry::Blend& c = blends_[x];
            // Blended across first, then down, each step rounded to 8 bits.
            const vga::Rgb top = mix(upper[c.first], upper[c.second], c.weight);
            const vga::Rgb bottom = mix(lower[c.first], lower[c.second], c.weight);
            line[x] = xrgb(mix(top, bottom, row.weight));
        }
    }
}

}  // namespace host

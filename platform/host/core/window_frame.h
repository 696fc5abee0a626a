// The window's picture on every host: where the 640x480 picture of a VGA
// monitor goes in a window of any size, and the frame drawn that way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/core/settings.h"
#include "platform/vga/vga.h"

namespace host {

// Frame geometry: the 4:3 picture of a VGA monitor, 640x480 units, scaled by
// the largest whole factor that fits, each window pixel sampled at its centre;
// where no factor of 2 or more fits, the largest 4:3 area, scaled sharply.
struct WindowGeometry {
    static constexpr int area_width = 640, area_height = 480;
    struct Rect {
        int x, y, width, height;
    };
    // The frame a window manager draws around a window's inside, in pixels on each side.
    struct Borders {
        int top, left, bottom, right;
        friend bool operator==(const Borders&, const Borders&) = default;
    };
    // Where a window's inside first goes in a desktop's usable area when the window manager adds this
    // frame: the picture as `place` puts it in the area less the frame, but never smaller than 640x480,
    // the whole frame centred in the area (at the area's top left where even the smallest window does
    // not fit, so its title bar stays in reach).
    // The settings are those of the window being opened.
    static Rect opening(Rect usable, Borders frame, const Settings& settings = {});
    // Where the picture goes in a window of this size (the rest is black); scale is the whole factor,
    // or 0 where the picture is scaled sharply (a whole-number prescale, then smooth).
    struct Placement {
        int x, y, width, height, scale;
    };
    static Placement place(int window_width, int window_height);
    // Sharp scaling along one axis: destination pixel d of `window_size` blends source pixels `first`
    // and `second` of `size`, second by weight/256.
    struct Blend {
        int first, second, weight;
    };
    static Blend sharp(int d, int size, int window_size);
    // The source pixel a window pixel shows, for a source of `size` pixels
    // stretched over `window_size` pixels.
    static int source(int window_pos, int size, int window_size) {
        return static_cast<int>((2LL * window_pos + 1) * size / (2LL * window_size));
    }
};

// The screen drawn into a window's frame of 0x00RRGGBB pixels as WindowGeometry places it: black
// around it, at a whole scale or sharply. Keeps the last picture and its tables between frames.
class WindowFrame {
public:
    // pitch: the bytes from one line of the frame to the next.
    void draw(const vga::Vga& vga, std::uint8_t* pixels, int frame_width, int frame_height, std::ptrdiff_t pitch);

private:
    std::vector<vga::Rgb> picture_;
    std::vector<int> columns_;
    std::vector<WindowGeometry::Blend> blends_;
};

}  // namespace host

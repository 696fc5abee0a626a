// The emulated monitor: an SDL2 window that shows the screen while it is in
// a graphics mode. The SDL library is loaded only when the first frame is to
// be shown, so a program that shows none never pays for it.
#pragma once

#include <memory>
#include <string>

#include "platform/devices.h"

namespace host {

// Frame geometry: the 4:3 picture of a VGA monitor, 640x480 units, scaled by
// a whole factor, each window pixel sampled at its centre.
struct WindowGeometry {
    static constexpr int area_width = 640, area_height = 480;
    static int scale_for(int desktop_width, int desktop_height);
    // The source pixel a window pixel shows, for a source of `size` pixels
    // stretched over `window_size` pixels.
    static int source(int window_pos, int size, int window_size) {
        return static_cast<int>((2LL * window_pos + 1) * size / (2LL * window_size));
    }
};

// A window monitor on the display servers named, in the order to try them
// ("x11,wayland"); none when this build has no window.
std::unique_ptr<platform::Monitor> window_monitor(const std::string& title, const std::string& video_drivers);

}  // namespace host

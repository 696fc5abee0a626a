// The emulated monitor as an SDL2 window, the library loaded at the first frame to be shown.
#pragma once

#include <memory>
#include <string>

#include "platform/devices.h"
#include "platform/host/core/settings.h"

namespace host {

// A window on the display servers named, in the order to try them ("x11,wayland"); the fallback
// where this build has no window, or once none can be had or the one there was is lost. A key on the
// terminal ends the window's key wait too; Alt+Enter and F11 switch full screen.
std::unique_ptr<platform::Monitor> window_monitor(const Settings& settings, const std::string& title,
                                                  const std::string& video_drivers,
                                                  std::unique_ptr<platform::Monitor> fallback);

}  // namespace host

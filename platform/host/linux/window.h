// The emulated monitor: an SDL2 window that shows the screen while it is in
// a graphics mode. The SDL library is loaded only when the first frame is to
// be shown, so a program that shows none never pays for it.
#pragma once

#include <memory>
#include <string>

#include "platform/devices.h"
#include "platform/host/core/settings.h"

namespace host {

// A window monitor on the display servers named, in the order to try them
// ("x11,wayland"); none when this build has no window. Once no window can be
// had (or the one there was is lost), the fallback, if any, shows the screen.
// While the window waits for a key, a key on the terminal ends the wait too.
// Alt+Enter and F11 switch full screen; they are not keys for the program.
std::unique_ptr<platform::Monitor> window_monitor(const Settings& settings, const std::string& title,
                                                  const std::string& video_drivers,
                                                  std::unique_ptr<platform::Monitor> fallback);

}  // namespace host

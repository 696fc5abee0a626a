// The snapshot: at every key wait in a graphics mode, the screen as scan-out
// shows it, written to a PNG file.
#pragma once

#include <memory>
#include <string>

#include "platform/devices.h"

namespace host {

std::unique_ptr<platform::KeyWaitHook> snapshot(std::string path);

}  // namespace host

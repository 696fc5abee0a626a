// The snapshot: at every key wait in a graphics mode, the screen as scan-out
// shows it, written to a PNG file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/devices.h"

namespace host {

// Never replaces one of the program's own files (named in program_arguments) nor anything
// that is not a regular file; a symbolic link is followed and its target replaced. A snapshot
// that cannot be written says so in one line on stderr, once.
std::unique_ptr<platform::KeyWaitHook> snapshot(std::string path, const std::vector<std::string>& program_arguments);

}  // namespace host

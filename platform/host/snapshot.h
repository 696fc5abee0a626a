// The snapshot: at every key wait in a graphics mode, the screen as scan-out
// shows it, written to a PNG file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/devices.h"

namespace host {

// Never replaces one of the program's own files (named in program_arguments), anything that is
// not a regular file, nor a file this process may not write; a symbolic link is followed and its
// target replaced, keeping its permissions; a file of several hard links is written through, so
// every name of it shows the picture. A snapshot that cannot be written says so in one line on
// stderr, once, and leaves nothing behind.
std::unique_ptr<platform::KeyWaitHook> snapshot(std::string path, const std::vector<std::string>& program_arguments);

}  // namespace host

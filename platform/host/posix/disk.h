// The disk of a POSIX file system: which names reach which files by the file
// system's own identity, and files written whole beside what they replace.
#pragma once

#include <memory>

#include "platform/devices.h"

namespace host {

std::unique_ptr<platform::Disk> posix_disk();

}  // namespace host

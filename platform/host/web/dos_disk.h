// The page's disk as DOS has it: names compared without case, each part of a
// name taken as the page's rule of DOS names takes it, a new file made under
// its DOS name, over the POSIX disk of the module's file system.
#pragma once

#include <memory>

#include "platform/devices.h"

namespace host {

std::unique_ptr<platform::Disk> dos_disk();

}  // namespace host

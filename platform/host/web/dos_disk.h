// The page's disk as DOS has it: each name the programs give taken as the
// page's rule of DOS names takes it (so in any case), a new file made under
// its DOS name, over the POSIX disk of the module's file system.
#pragma once

#include <memory>

#include "platform/devices.h"

namespace host {

std::unique_ptr<platform::Disk> dos_disk();

}  // namespace host

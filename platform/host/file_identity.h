// Which names reach which files, by the POSIX file system's own identity.
#pragma once

#include <memory>

#include "platform/devices.h"

namespace host {

std::unique_ptr<platform::FileIdentity> posix_file_identity();

}  // namespace host

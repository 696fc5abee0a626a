// The snapshot's file on a POSIX file system.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/core/snapshot.h"

namespace host {

// Never one of the program's own files (named in program_arguments), anything that is not a
// regular file, nor a file this process may not write; a symbolic link is followed and its
// target replaced, keeping its permissions; a file of several hard links is written through, so
// every name of it shows the picture. Written whole beside the file and put in its place.
std::unique_ptr<SnapshotFile> posix_snapshot_file(std::string name, const std::vector<std::string>& program_arguments);

}  // namespace host

// The snapshot's file on a POSIX file system.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/core/snapshot.h"

namespace host {

// A symbolic link is followed and its target replaced, keeping its permissions; of a file of several
// hard links, the name given gets the picture and the other names keep the old file. Written whole
// beside the file and put in its place.
std::unique_ptr<SnapshotFile> posix_snapshot_file(std::string name, const std::vector<std::string>& program_arguments);

}  // namespace host

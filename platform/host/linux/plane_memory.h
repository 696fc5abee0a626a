// The planes' memory on Linux: pages that cost nothing until they are touched.
#pragma once

#include <memory>

#include "platform/vga/video_memory.h"

namespace host {

std::unique_ptr<vga::PlaneMemory> linux_plane_memory();

}  // namespace host

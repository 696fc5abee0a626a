// The planes' memory as mapped pages, which cost nothing until they are touched:
// made where the VGA says a mode set fills or shows them, the rest on first touch.
#pragma once

#include <memory>

#include "platform/vga/video_memory.h"

namespace host {

std::unique_ptr<vga::PlaneMemory> mapped_plane_memory();  // std::bad_alloc when there is none

}  // namespace host

// The screen as scan-out shows it, written to a PNG file.
#pragma once

#include <string>

#include "platform/vga/vga.h"

namespace host {

bool write_snapshot(const std::string& path, const vga::Vga& vga);

}  // namespace host

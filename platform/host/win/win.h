// The Windows host's devices: console and keys through the console API, a GDI
// window, the PNG snapshot and the file identity of NTFS and its kind.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/devices.h"

namespace host::win {

std::unique_ptr<platform::Console> console();
std::unique_ptr<platform::Keyboard> keyboard();
// A window that opens at the first frame in a graphics mode, titled as given.
std::unique_ptr<platform::Monitor> window_monitor(const std::wstring& title);
// The screen at every key wait in a graphics mode, as a PNG at path; never onto the program's own files.
std::unique_ptr<platform::KeyWaitHook> snapshot(const std::string& path, const std::vector<std::string>& arguments);
// Which names reach which file (the volume and the file index), and files written whole beside
// what they replace.
std::unique_ptr<platform::Disk> disk();

}  // namespace host::win

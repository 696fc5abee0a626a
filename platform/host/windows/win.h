// The Windows host's devices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/host/core/settings.h"
#include "platform/host/core/snapshot.h"

namespace host::win {

// The command line's text (the program's names and arguments), in the ANSI code page as the C
// runtime gave it, as the wide calls take it.
std::wstring wide(const std::string& text);

std::unique_ptr<platform::Console> console();
std::unique_ptr<platform::Keyboard> keyboard();
// Whether a handle is a console's (not a file's or a pipe's).
bool is_console(void* handle);
// Whether a virtual key is a modifier alone (Shift, Ctrl, Alt, Windows, a lock), which ends no key wait.
bool modifier_key(std::uint16_t virtual_key);
// At the end of a run in a console of its own (started from Explorer, a file dropped on it), which
// closes with the process: if the run showed text there, a key is waited for first, so that it can
// be read. A console shared with the shell the program was run from stays as it is.
void hold_own_console();
std::unique_ptr<platform::Monitor> window_monitor(const Settings& settings, const std::wstring& title);
// The snapshot's file: a plain file on a disk, by the volume and the file index; a read-only one may
// not be written. Written beside it (where its symbolic links lead) and put in its place.
std::unique_ptr<host::SnapshotFile> snapshot_file(const std::string& name, const std::vector<std::string>& arguments);
// Which names reach which file (the volume and the file index), and files written whole beside
// what they replace, never in its place nor over a screen image file. Names past MAX_PATH are taken.
std::unique_ptr<platform::Disk> disk();
// The files a pattern of the command line names (platform/wildcard.h), each with the pattern's folder
// before it, in the order of their names; none when it names none.
std::vector<std::string> files_named(const std::string& pattern);

}  // namespace host::win

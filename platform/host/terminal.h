// The host terminal as the DOS console and keyboard.
#pragma once

#include <memory>

#include "platform/devices.h"

namespace host {

// Shift-JIS with CR LF, byte for byte; a terminal whose locale is not
// Shift-JIS is shown the same text in its own character set.
std::unique_ptr<platform::Console> terminal_console();

// One byte from standard input; a terminal is put in raw mode for the wait,
// so that Ctrl+C arrives as a key. At the end of the input it returns at once.
std::unique_ptr<platform::Keyboard> terminal_keyboard();

}  // namespace host

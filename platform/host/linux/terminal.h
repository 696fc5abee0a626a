// The host terminal as the DOS console and keyboard, and what this process
// changes on it (raw mode, a picture on the alternate screen), put back
// whatever ends or stops the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/devices.h"
#include "platform/host/posix/signals.h"  // write_all, for the terminal picture

namespace host {

// Shift-JIS with CR LF, byte for byte; a terminal whose locale is not
// Shift-JIS is shown the same text in its own character set.
std::unique_ptr<platform::Console> terminal_console();

// One key from standard input; a terminal is put in raw mode for the wait,
// so that Ctrl+C arrives as a key. At the end of the input it returns at once.
std::unique_ptr<platform::Keyboard> terminal_keyboard();

// Whether standard input is a terminal, which keys can come from while a window is open.
bool keys_from_terminal();

// Keys read from the terminal by another reader (the bytes that were not the answers it asked for):
// read_key gives them first, and key_ready counts them.
void keep_typed(std::string_view keys);
// Whether a key can be read from fd within the time given.
bool key_ready(int fd, int milliseconds);

// Reads one key from fd, however many bytes the terminal sends for it: an
// escape sequence whole (a lone Esc after a short time-out), a UTF-8
// character whole. Gives the byte a DOS key wait would: the character, Esc,
// or 0 for an extended key. False at the end of the input.
bool read_key(int fd, std::uint8_t& key);

// The terminal in raw mode while one lives (they nest). A signal that ends or
// stops the program meanwhile finds the terminal as it was first (a shell such
// as dash does not put it back itself); after SIGCONT raw mode comes back.
class RawTerminal {
public:
    RawTerminal();
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
};

// The terminal's alternate screen, where a picture is shown: left again
// before a signal ends or stops the program, entered again after SIGCONT
// (when continued() says so once, so the picture can be drawn anew).
namespace alternate_screen {
void enter(int fd);
void leave();
bool continued();
}  // namespace alternate_screen

}  // namespace host

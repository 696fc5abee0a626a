// The emulated PC's settings, read from the environment the same way on every
// host: DOSV_DISPLAY, DOSV_SNAPSHOT and DOSV_TERMINAL. A value that is none of
// a setting's choices (in any case) has one line on stderr, and the default
// stands.
#pragma once

#include <string>

namespace host {

enum class DisplayChoice { automatic, window, terminal, none };

// How the terminal draws the pictures: as the terminal says it can (asked once, with a short
// time-out: the primary device attributes' sixel flag, the kitty graphics query), else as its
// environment suggests; or as chosen.
enum class TerminalPicture { automatic, sixel, kitty, iterm, symbols };

struct Settings {
    DisplayChoice display = DisplayChoice::automatic;       // DOSV_DISPLAY
    std::string snapshot;                                   // DOSV_SNAPSHOT: a PNG file's name, or none
    TerminalPicture terminal = TerminalPicture::automatic;  // DOSV_TERMINAL

    static Settings read();
};

}  // namespace host

// The terminal as the emulated monitor: the screen on its alternate screen at 4:3, drawn by libchafa
// (loaded at the first picture) in sixels, kitty's or iTerm2's pictures, or character blocks.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/devices.h"
#include "platform/host/core/settings.h"

namespace host {

// On the controlling terminal (never on redirected output); none where there is none, or this build
// has no libchafa headers.
std::unique_ptr<platform::Monitor> terminal_monitor(const Settings& settings);

// What a terminal's answers to the queries say it can draw: kitty, sixel, or neither (automatic).
TerminalPicture picture_from_answers(std::string_view answers);
// Whether the terminal is tmux or GNU screen, as its answer to the version query or its TERM says.
bool multiplexer(std::string_view answers, std::string_view term);
// The bytes read with the answers that are not answers: keys typed meanwhile.
std::string without_answers(std::string_view bytes);

// The cells a 4:3 picture takes on a terminal of columns x rows, centred (0-based).
struct TerminalFit {
    int columns, rows, left, top;
    static TerminalFit of(int columns, int rows, int cell_width, int cell_height);
};

}  // namespace host

// The terminal as the emulated monitor, where no window can be had: the
// screen drawn on the terminal's alternate screen with libchafa (sixel, kitty,
// iTerm2 or character blocks, as the terminal supports), fitted to its size at
// 4:3. libchafa is loaded only when the first picture is shown.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/devices.h"
#include "platform/host/core/settings.h"

namespace host {

// Shows the pictures on the controlling terminal (never on redirected
// output); keys come from standard input when it is that terminal. None when
// there is no controlling terminal, or this build has no libchafa headers.
std::unique_ptr<platform::Monitor> terminal_monitor(const Settings& settings);

// What a terminal's answers to the queries say it can draw: kitty, sixel, or neither (automatic).
TerminalPicture picture_from_answers(std::string_view answers);
// Whether the terminal is tmux or GNU screen, as its answer to the version query or its TERM says.
bool multiplexer(std::string_view answers, std::string_view term);
// The bytes read with the answers that are not answers: keys typed meanwhile.
std::string without_answers(std::string_view bytes);

// The cells a 4:3 picture takes on a terminal of columns x rows whose cells are
// cell_width x cell_height pixels, and where it starts (0-based), centred.
struct TerminalFit {
    int columns, rows, left, top;
    static TerminalFit of(int columns, int rows, int cell_width, int cell_height);
};

}  // namespace host

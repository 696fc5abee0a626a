// The emulated PC's settings, like a monitor's switches: read once at the
// start, from variables of the environment the same way on every host, and
// handed to the devices that honour them. Each setting is a row of the table
// below; a value that is none of its choices (in any case) has one line on
// stderr, and the default stands.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace host {

enum class DisplayChoice { automatic, window, terminal, none };

// How the terminal draws the pictures: as the terminal says it can (asked once, with a short
// time-out: the primary device attributes' sixel flag, the kitty graphics query), else as its
// environment suggests; or as chosen.
enum class TerminalPicture { automatic, sixel, kitty, iterm, symbols };

struct Settings {
    DisplayChoice display = DisplayChoice::automatic;
    std::string snapshot;  // a PNG file's name, or none
    TerminalPicture terminal = TerminalPicture::automatic;

    // Whether the screen is shown in a window: when asked for, or by default where a display is there.
    bool window(bool display_there) const {
        return display == DisplayChoice::window || (display == DisplayChoice::automatic && display_there);
    }

    // A variable's value as the host's environment has it; empty where it is unset.
    using Variable = std::string (*)(const char* name);
    static std::string process_variable(const char* name);  // this process's own environment
    // The settings the table's variables give, each looked up once.
    static Settings read(Variable variable = process_variable);
};

// One setting: its variable, its choices (any case) in the order of its field's values after the
// default (none: the value is taken as it is), what stands when the value is none of them, and the
// field it sets with the value and the choice's number (1 for the first).
struct Setting {
    const char* variable;
    std::initializer_list<const char*> choices;
    const char* otherwise;
    void (*set)(Settings& settings, std::string_view value, std::size_t choice);
};

// The setter of a field: text takes the value, any other field the choice's number.
template <auto field>
void set_field(Settings& settings, std::string_view value, std::size_t choice) {
    auto& to = settings.*field;
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(to)>, std::string>)
        to = value;
    else
        to = static_cast<std::remove_reference_t<decltype(to)>>(choice);
}

inline const Setting settings_table[] = {
    {"DOSV_DISPLAY", {"window", "terminal", "none"}, "the default is used", set_field<&Settings::display>},
    {"DOSV_SNAPSHOT", {}, nullptr, set_field<&Settings::snapshot>},
    {"DOSV_TERMINAL", {"sixel", "kitty", "iterm", "symbols"}, "the terminal is asked", set_field<&Settings::terminal>},
};

}  // namespace host

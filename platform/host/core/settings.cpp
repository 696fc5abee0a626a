#include "platform/host/core/settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/shown_text.h"

namespace host {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The choice value names, or automatic with the setting's one-line complaint.
template <class Choice>
Choice choose(const char* setting, const char* value, std::initializer_list<std::pair<const char*, Choice>> choices,
              const char* expected, const char* otherwise) {
    for (const auto& [name, choice] : choices)
        if (same_ignoring_case(value, name)) return choice;
    std::fprintf(stderr, "%s: \"%s\" is not %s; %s\n", setting, platform::shown_text(value).c_str(), expected, otherwise);
    return Choice::automatic;
}

}  // namespace

Settings Settings::read() {
    Settings s;
    if (const char* display = std::getenv("DOSV_DISPLAY"); display && *display)
        s.display = choose<DisplayChoice>("DOSV_DISPLAY", display,
                           {{"window", DisplayChoice::window},
                            {"terminal", DisplayChoice::terminal},
                            {"none", DisplayChoice::none}},
                           "window, terminal or none", "the default is used");
    if (const char* snapshot = std::getenv("DOSV_SNAPSHOT")) s.snapshot = snapshot;
    if (const char* terminal = std::getenv("DOSV_TERMINAL"); terminal && *terminal)
        s.terminal = choose<TerminalPicture>("DOSV_TERMINAL", terminal,
                            {{"sixel", TerminalPicture::sixel},
                             {"kitty", TerminalPicture::kitty},
                             {"iterm", TerminalPicture::iterm},
                             {"symbols", TerminalPicture::symbols}},
                            "sixel, kitty, iterm or symbols", "the terminal is asked");
    return s;
}

}  // namespace host

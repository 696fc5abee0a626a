// Text from outside (a file name, a setting's value) as a complaint's one line
// shows it: a control character as an escape (\n, \t, \x1b; C1 controls as
// UTF-8 writes them, \xc2\x9b), so that it can neither split the line nor reach
// the terminal as a command. Everything else stands as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Calls put(p, n) for each piece of the shown text, in order; needs no memory.
template <class Put>
void show_text(std::string_view text, Put put) {
    static constexpr char hex[] = "0123456789abcdef";
    auto control = [&](std::size_t i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return std::size_t{1};
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        return c1 ? std::size_t{2} : std::size_t{0};
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = control(i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (i > start) put(text.data() + start, i - start);
        for (std::size_t k = i; k < i + n; ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            const char named = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : '\0';
            const char escape[4] = {'\\', named ? named : 'x', hex[c >> 4], hex[c & 0xF]};
            put(escape, named ? 2 : 4);
        }
        i += n;
        start = i;
    }
    if (start < text.size()) put(text.data() + start, text.size() - start);
}

inline std::string shown_text(std::string_view text) {
    std::string s;
    show_text(text, [&](const char* p, std::size_t n) { s.append(p, n); });
    return s;
}

}  // namespace platform

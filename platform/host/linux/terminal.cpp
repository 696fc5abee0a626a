#include "platform/host/linux/terminal.h"

#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

namespace host {

namespace {

bool is_shift_jis(const char* charset) {
    for (const char* name : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "MS932", "WINDOWS-31J", "IBM-943"})
        if (::strcasecmp(charset, name) == 0) return true;
    return false;
}

// The character set a terminal is shown text in: its locale's; UTF-8 where the locale names none
// (C, POSIX) or is not installed, as terminals are today.
std::string terminal_charset() {
    const char* locale = std::setlocale(LC_CTYPE, "");
    const char* codeset = locale ? ::nl_langinfo(CODESET) : "";
    for (const char* none : {"", "ANSI_X3.4-1968", "ASCII", "US-ASCII"})
        if (::strcasecmp(codeset, none) == 0) return "UTF-8";
    return codeset;
}

// Bytes of the Shift-JIS character that starts with lead.
std::size_t sjis_length(unsigned char lead) { return (lead >= 0x81 && lead <= 0x9F) || lead >= 0xE0 ? 2 : 1; }

// Shift-JIS to the terminal's charset; a character it cannot show becomes '?'.
std::string to_terminal(std::string_view sjis, const char* charset) {
    iconv_t cd = ::iconv_open(charset, "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(sjis);
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(sjis.data());
    std::size_t in_left = sjis.size();
    while (in_left > 0) {
        char* o = buffer;
        std::size_t o_left = sizeof buffer;
        const std::size_t r = ::iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            const std::size_t skip = std::min(in_left, sjis_length(static_cast<unsigned char>(*in)));
            out += '?';
            in += skip;
            in_left -= skip;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

class TerminalConsole : public platform::Console {
public:
    void write(dos::Stream stream, std::string_view bytes) override {
        const int fd = stream == dos::Stream::out ? STDOUT_FILENO : STDERR_FILENO;
        const bool terminal = ::isatty(fd);
        if (terminal && charset_.empty()) charset_ = terminal_charset();
        if (terminal && !is_shift_jis(charset_.c_str()))
            write_all(fd, to_terminal(bytes, charset_.c_str()));
        else
            write_all(fd, bytes);
    }

private:
    std::string charset_;
};

// What the process has changed on the terminal, for a signal's clean-up to put back. Changed only
// with the signals held, so the handler never sees it half done.
struct TerminalState {
    int raw_depth = 0;
    bool have_modes = false;
    termios saved{}, raw{};
    int picture_fd = -1;  // the alternate screen is shown there
    volatile sig_atomic_t continued = 0;
    bool cleaning_up = false;
};
TerminalState state;

constexpr std::string_view enter_sequence = "\033[?1049h\033[?25l", leave_sequence = "\033[?25h\033[?1049l";

bool raw_now() { return state.raw_depth > 0 && state.have_modes; }

// Only async-signal-safe calls in these two.
void put_back() {
    if (state.picture_fd >= 0) write_all(state.picture_fd, leave_sequence);
    if (raw_now()) ::tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
}

void take_over_again() {
    if (raw_now()) ::tcsetattr(STDIN_FILENO, TCSANOW, &state.raw);
    if (state.picture_fd >= 0) write_all(state.picture_fd, enter_sequence);
    state.continued = 1;
}

constexpr CleanUp terminal_clean_up{put_back, take_over_again};

// A clean-up while there is something to put back (the modes of a terminal, the alternate screen).
void update_clean_up() {
    const bool wanted = raw_now() || state.picture_fd >= 0;
    if (wanted != state.cleaning_up) (wanted ? add_clean_up : drop_clean_up)(terminal_clean_up);
    state.cleaning_up = wanted;
}

// Keys typed while the terminal was asked something, read before anything else standard input holds.
std::string typed_ahead;

bool typed_ahead_for(int fd) { return fd == STDIN_FILENO && !typed_ahead.empty(); }

bool read_byte(int fd, unsigned char& byte) {
    if (typed_ahead_for(fd)) {
        byte = static_cast<unsigned char>(typed_ahead.front());
        typed_ahead.erase(0, 1);
        return true;
    }
    ssize_t n;
    do n = ::read(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

class TerminalKeyboard : public platform::Keyboard {
public:
    std::uint8_t wait_key() override {
        RawTerminal raw;
        std::uint8_t key = 0;
        return read_key(STDIN_FILENO, key) ? key : 0;
    }
};

}  // namespace

bool key_ready(int fd, int milliseconds) {
    if (typed_ahead_for(fd)) return true;
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = ::poll(&p, 1, milliseconds);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

bool read_key(int fd, std::uint8_t& key) {
    // The key's next byte: a terminal sends a key's bytes together, and a lone Esc has none after it.
    auto next = [fd](unsigned char& b) { return key_ready(fd, 50) && read_byte(fd, b); };
    unsigned char c;
    if (!read_byte(fd, c)) return false;
    key = c;
    if (c == 0x1B) {
        if (!next(c)) return true;  // Esc itself
        key = 0;                    // an extended key, as DOS gives its first byte
        if (c == '[') {             // CSI: parameter and intermediate bytes, then one final byte
            unsigned char b = 0;
            if (next(b) && b == '[')
                next(b);  // the Linux console's F1-F5: ESC [ [ A
            else
                for (int i = 0; i < 16 && !(b >= 0x40 && b <= 0x7E); ++i)
                    if (!next(b)) break;
        } else if (c == 'O') {  // SS3: one more byte (F1-F4, keypad)
            next(c);
        }  // else Alt with a key: both bytes are the one key
        return true;
    }
    const int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;  // the rest of a UTF-8 character
    for (int i = 0; i < more; ++i)
        if (!next(c)) break;
    return true;
}

bool keys_from_terminal() { return ::isatty(STDIN_FILENO); }

void keep_typed(std::string_view keys) {
    if (keys_from_terminal()) typed_ahead.append(keys);  // else the keys come from what standard input holds
}

RawTerminal::RawTerminal() {
    SignalsHeld held;
    if (state.raw_depth++ == 0) {
        state.have_modes = ::tcgetattr(STDIN_FILENO, &state.saved) == 0;
        state.raw = state.saved;
        state.raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        state.raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
        state.raw.c_cc[VMIN] = 1;
        state.raw.c_cc[VTIME] = 0;
        update_clean_up();
        if (state.have_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &state.raw);
    }
}

RawTerminal::~RawTerminal() {
    SignalsHeld held;
    if (--state.raw_depth == 0) {
        if (state.have_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
        update_clean_up();
    }
}

namespace alternate_screen {

void enter(int fd) {
    SignalsHeld held;
    if (state.picture_fd >= 0) return;
    write_all(fd, enter_sequence);
    state.picture_fd = fd;
    update_clean_up();
}

void leave() {
    SignalsHeld held;
    if (state.picture_fd < 0) return;
    write_all(state.picture_fd, leave_sequence);
    state.picture_fd = -1;
    update_clean_up();
}

bool continued() {
    if (!state.continued) return false;
    state.continued = 0;
    return true;
}

}  // namespace alternate_screen

std::unique_ptr<platform::Console> terminal_console() { return std::make_unique<TerminalConsole>(); }
std::unique_ptr<platform::Keyboard> terminal_keyboard() { return std::make_unique<TerminalKeyboard>(); }

}  // namespace host

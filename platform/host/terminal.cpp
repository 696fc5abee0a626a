#include "platform/host/terminal.h"

#include <iconv.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

namespace host {

namespace {

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool is_shift_jis(const char* charset) {
    for (const char* name : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "MS932", "WINDOWS-31J", "IBM-943"})
        if (::strcasecmp(charset, name) == 0) return true;
    return false;
}

// Shift-JIS to the terminal's charset; bytes it cannot convert pass as they are.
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
            out += *in++;  // unconvertible: shown as it is
            --in_left;
        }
    }
    ::iconv_close(cd);
    return out;
}

class TerminalConsole : public platform::Console {
public:
    void write(dos::Stream stream, std::string_view bytes) override {
        const int fd = stream == dos::Stream::out ? STDOUT_FILENO : STDERR_FILENO;
        if (::isatty(fd)) {
            const char* charset = terminal_charset();
            if (!is_shift_jis(charset)) {
                const std::string shown = to_terminal(bytes, charset);
                write_all(fd, shown.data(), shown.size());
                return;
            }
        }
        write_all(fd, bytes.data(), bytes.size());
    }

private:
    const char* terminal_charset() {
        if (charset_.empty()) {
            std::setlocale(LC_CTYPE, "");
            charset_ = ::nl_langinfo(CODESET);
        }
        return charset_.c_str();
    }
    std::string charset_;
};

class TerminalKeyboard : public platform::Keyboard {
public:
    std::uint8_t wait_key() override {
        termios saved;
        const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
        if (terminal) {
            termios raw = saved;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
            raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        }
        unsigned char key = 0;
        ssize_t n;
        do n = ::read(STDIN_FILENO, &key, 1);
        while (n < 0 && errno == EINTR);
        if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        return n == 1 ? key : 0;
    }
};

}  // namespace

std::unique_ptr<platform::Console> terminal_console() { return std::make_unique<TerminalConsole>(); }
std::unique_ptr<platform::Keyboard> terminal_keyboard() { return std::make_unique<TerminalKeyboard>(); }

}  // namespace host

#include "platform/host/terminal.h"

#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iterator>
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

// The terminal in raw mode for the length of a key wait. A signal that ends or stops the program
// meanwhile finds the terminal as it was first (a shell such as dash does not put it back itself);
// after SIGCONT the wait goes on in raw mode.
class RawTerminal {
public:
    RawTerminal() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        raw_ = saved_;
        raw_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw_.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
        raw_.c_cc[VMIN] = 1;
        raw_.c_cc[VTIME] = 0;
        active_ = this;
        for (std::size_t i = 0; i < std::size(signals); ++i) {
            ::sigaction(signals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler == SIG_IGN) continue;  // ignored stays ignored (nohup)
            struct sigaction a {};
            a.sa_handler = on_signal;
            ::sigemptyset(&a.sa_mask);
            ::sigaction(signals[i], &a, nullptr);
            handled_[i] = true;
        }
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_);
    }
    ~RawTerminal() {
        if (active_ != this) return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        for (std::size_t i = 0; i < std::size(signals); ++i)
            if (handled_[i]) ::sigaction(signals[i], &previous_[i], nullptr);
        active_ = nullptr;
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    static constexpr int signals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP, SIGCONT};

    // Only async-signal-safe calls in here.
    static void on_signal(int sig) {
        RawTerminal* t = active_;
        if (!t) return;
        const int saved_errno = errno;
        if (sig == SIGCONT) {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &t->raw_);
        } else {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &t->saved_);
            const std::size_t i = index_of(sig);
            ::sigaction(sig, &t->previous_[i], nullptr);  // the signal's usual effect, now
            sigset_t just_this;
            ::sigemptyset(&just_this);
            ::sigaddset(&just_this, sig);
            ::raise(sig);
            ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // a stop takes effect here; an end never returns
            // Continued after a stop (or the signal's own handler returned): the wait goes on.
            struct sigaction a {};
            a.sa_handler = on_signal;
            ::sigemptyset(&a.sa_mask);
            ::sigaction(sig, &a, nullptr);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &t->raw_);
        }
        errno = saved_errno;
    }
    static std::size_t index_of(int sig) {
        for (std::size_t i = 0; i < std::size(signals); ++i)
            if (signals[i] == sig) return i;
        return 0;
    }

    static inline RawTerminal* active_ = nullptr;
    termios saved_{}, raw_{};
    struct sigaction previous_[std::size(signals)] {};
    bool handled_[std::size(signals)] = {};
};

class TerminalKeyboard : public platform::Keyboard {
public:
    std::uint8_t wait_key() override {
        RawTerminal raw;
        unsigned char key = 0;
        ssize_t n;
        do n = ::read(STDIN_FILENO, &key, 1);
        while (n < 0 && errno == EINTR);
        return n == 1 ? key : 0;
    }
};

}  // namespace

std::unique_ptr<platform::Console> terminal_console() { return std::make_unique<TerminalConsole>(); }
std::unique_ptr<platform::Keyboard> terminal_keyboard() { return std::make_unique<TerminalKeyboard>(); }

}  // namespace host

#include "platform/host/posix/signals.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/host/core/pending_parts.h"

namespace host {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return true;
}

namespace {

// The signals whose usual effect ends the program. SIGXFSZ is not one of them here: the host's start
// ignores it, so that a write past the file-size limit fails as a full disk's does.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// A fault of the instruction itself. The handler puts back and returns with the disposition found
// before: the instruction faults again under it, so that the core shows the fault where it is. Holding one off is no
// use (the kernel ends the program at once).
bool is_fault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }
bool held_off(int sig) { return !is_fault(sig) && sig != SIGABRT; }  // abort() lets its signal through anyway

constexpr std::size_t most_signals = 96;

struct Handlers {
    int signals[most_signals];  // the ending ones (with the real-time ones), then SIGTSTP and SIGCONT
    std::size_t count = 0;
    sigset_t held;

    static constexpr int slots = 4;
    const CleanUp* volatile clean_ups[slots] = {};
    int clean_up_count = 0;
    struct sigaction previous[most_signals] {};
    bool handled[most_signals] = {};

    Handlers() {
        for (int sig : ending_signals) signals[count++] = sig;
#ifdef SIGRTMIN
        for (int sig = SIGRTMIN; sig <= SIGRTMAX && count < most_signals - 2; ++sig) signals[count++] = sig;
#endif
        signals[count++] = SIGTSTP;
        signals[count++] = SIGCONT;
        ::sigemptyset(&held);
        for (std::size_t i = 0; i < count; ++i)
            if (held_off(signals[i])) ::sigaddset(&held, signals[i]);
    }
};

Handlers& handlers() {
    static Handlers h;
    return h;
}

// --- in the handler: async-signal-safe calls only --------------------------------------------------

void put_back(bool stopping) {
    for (const CleanUp* c : handlers().clean_ups)
        if (c && (!stopping || c->take_again)) c->put_back();
}

void take_again() {
    for (const CleanUp* c : handlers().clean_ups)
        if (c && c->take_again) c->take_again();
}

void on_signal(int sig, siginfo_t* info, void*);

void handle(int sig) {
    struct sigaction a {};
    a.sa_sigaction = on_signal;
    a.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;  // the program's reads and writes go on meanwhile
    a.sa_mask = handlers().held;                        // one clean-up at a time
    ::sigaction(sig, &a, nullptr);
}

void on_signal(int sig, siginfo_t* info, void*) {
    const KeptErrno kept;  // the interrupted code's
    Handlers& h = handlers();
    if (sig == SIGCONT) return take_again();
    put_back(sig == SIGTSTP);
    std::size_t i = 0;
    while (h.signals[i] != sig) ++i;
    ::sigaction(sig, &h.previous[i], nullptr);  // the signal's usual effect, now
    if (is_fault(sig) && info && info->si_code > 0) return;
    sigset_t just_this;
    ::sigemptyset(&just_this);
    ::sigaddset(&just_this, sig);
    ::raise(sig);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // a stop takes effect here; an end never returns
    // Continued after a stop: the program goes on.
    handle(sig);
    take_again();
}

// --- the table -------------------------------------------------------------------------------------

void install(bool wanted) {
    Handlers& h = handlers();
    for (std::size_t i = 0; i < h.count; ++i) {
        const int sig = h.signals[i];
        if (wanted) {
            ::sigaction(sig, nullptr, &h.previous[i]);
            // Only a signal that has its usual effect: one inherited as ignored stays ignored (nohup), and
            // one that another handles (a sanitizer its faults) is left to it.
            h.handled[i] = !(h.previous[i].sa_flags & SA_SIGINFO) && h.previous[i].sa_handler == SIG_DFL;
            if (h.handled[i]) handle(sig);
        } else if (h.handled[i]) {
            ::sigaction(sig, &h.previous[i], nullptr);
        }
    }
}

// --- the parts -------------------------------------------------------------------------------------

PendingParts<char, PATH_MAX> parts;

void unlink_parts() {
    parts.remove_all([](const char* name) { ::unlink(name); });
}

constexpr CleanUp parts_clean_up{unlink_parts, nullptr};

}  // namespace

SignalsHeld::SignalsHeld() { ::sigprocmask(SIG_BLOCK, &handlers().held, &before_); }
SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

// The handlers with the first clean-up, the dispositions found before again after the last.
void add_clean_up(const CleanUp& clean_up) {
    Handlers& h = handlers();
    for (auto& slot : h.clean_ups)
        if (!slot) {
            if (h.clean_up_count++ == 0) install(true);
            slot = &clean_up;
            return;
        }
}

void drop_clean_up(const CleanUp& clean_up) {
    Handlers& h = handlers();
    for (auto& slot : h.clean_ups)
        if (slot == &clean_up) {
            slot = nullptr;
            if (--h.clean_up_count == 0) install(false);
            return;
        }
}

void add_part(const std::string& name) {
    const bool first = parts.empty();
    if (parts.add(name) && first) add_clean_up(parts_clean_up);
}

void drop_part(const std::string& name) {
    parts.drop(name);
    if (parts.empty()) drop_clean_up(parts_clean_up);
}

}  // namespace host

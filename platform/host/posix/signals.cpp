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

// Handled here: every signal whose usual effect ends the program, and SIGTSTP and SIGCONT. SIGXFSZ
// is not: the host's start ignores it, so that a write past the file-size limit fails as a full
// disk's does.
bool handled_here(int sig) {
    for (int other : {SIGKILL, SIGSTOP, SIGTTIN, SIGTTOU, SIGCHLD, SIGURG, SIGWINCH, SIGXFSZ})
        if (sig == other) return false;
    return true;
}

// A fault of the instruction itself. The handler puts back and returns with the disposition found
// before: the instruction faults again under it, so that the core shows the fault where it is. Holding
// one off is no use (the kernel ends the program at once).
bool is_fault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }
bool held_off(int sig) { return !is_fault(sig) && sig != SIGABRT; }  // abort() lets its signal through anyway

struct Handlers {
    sigset_t held;
    static constexpr int slots = 4;
    const CleanUp* volatile clean_ups[slots] = {};
    int clean_up_count = 0;
    struct sigaction previous[NSIG] {};  // by signal number
    bool handled[NSIG] = {};

    Handlers() {
        ::sigemptyset(&held);
        for (int sig = 1; sig < NSIG; ++sig)
            if (handled_here(sig) && held_off(sig)) ::sigaddset(&held, sig);  // the C library's own are refused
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
    ::sigaction(sig, &h.previous[sig], nullptr);  // the signal's usual effect, now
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
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!wanted) {
            if (h.handled[sig]) ::sigaction(sig, &h.previous[sig], nullptr);
            continue;
        }
        // Only a signal that has its usual effect: one inherited as ignored stays ignored (nohup), and
        // one that another handles (a sanitizer its faults) is left to it.
        const struct sigaction& found = h.previous[sig];
        h.handled[sig] = handled_here(sig) && ::sigaction(sig, nullptr, &h.previous[sig]) == 0 &&
                         !(found.sa_flags & SA_SIGINFO) && found.sa_handler == SIG_DFL;
        if (h.handled[sig]) handle(sig);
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

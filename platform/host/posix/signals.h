// What a signal must not leave behind: the terminal as this process changed it, and the names of
// files not yet whole. While there is something to clean up, every signal whose usual effect ends the
// program runs the clean-ups first and then ends it as that signal would; a stop puts the terminal
// back and a continue takes it again. A signal inherited as ignored stays ignored, and one another
// handler has (a sanitizer's for the faults) stays its; with nothing to clean up, the dispositions
// found before are back.
#pragma once

#include <signal.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Writes all the bytes to fd (retrying short writes and interruptions); false on an error.
bool write_all(int fd, std::string_view bytes);

// errno as it was when one was made, back when it goes: around calls made only to clean up after
// a failure, and in a handler.
struct KeptErrno {
    const int value = errno;
    ~KeptErrno() { errno = value; }
};

// The signals handled here held off while one lives, so that a handler never sees a clean-up half
// changed. The synchronous faults are not held: one that comes meanwhile would end the program at once.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// One clean-up: put_back before the program ends, and before it stops where take_again is given;
// take_again after it is continued. Both run in a signal handler: async-signal-safe calls only.
struct CleanUp {
    void (*put_back)();
    void (*take_again)();
};

// Called with the signals held; the clean-up lives as long as it is added. More at once than the
// table holds are not run by a signal.
void add_clean_up(const CleanUp& clean_up);
void drop_clean_up(const CleanUp& clean_up);

// A file's name that a signal removes, until it is dropped (a PendingParts). Called with the signals held.
void add_part(const std::string& name);
void drop_part(const std::string& name);

}  // namespace host

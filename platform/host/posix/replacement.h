// A file written whole or not at all: the new bytes go to a file of their own
// in the destination's folder, which takes the destination's place only once
// every byte is written and the file closed. Until then, and after any failure
// or a signal that ends the program, the destination is as it was and nothing
// is left beside it; only SIGKILL, which no handler sees, can leave the file of
// its own where the file system makes none without a name (a .dosv- file).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dos.h"

namespace host {

// Where a name leads.
struct Destination {
    std::string path;  // the name, or where its symbolic links lead (to a file yet to be made, too)
    bool exists = false;
    struct stat found {};  // when it exists: what is there now
    // Written in place through the name itself: not a regular file (a device, a FIFO), or one of this
    // process's standard streams (as /dev/stdout is), whose reader expects the bytes there.
    bool in_place = false;
};

// False (with errno) when the file system cannot say where name leads.
bool find_destination(const char* name, Destination& d);

// False (with errno) when what is there may not be written by this process: what opening it for
// writing would ask, without emptying it, and for a regular file what replacing it asks of its folder
// (EACCES, EROFS: no file can be made there; EPERM: a sticky folder keeps another user's file from
// being moved over). A name with nothing there yet may.
bool may_be_written(const Destination& d);

// Whether the regular file there holds a screen image (dos::holds_screen_image), perhaps the input
// under a name the file system's identity does not tell apart. A file that cannot be read is not
// known to be one.
bool holds_screen_image(const Destination& d);
// Whether the file open as fd starts as one; its first bytes are read into first.
bool holds_screen_image(int fd, std::uint8_t (&first)[dos::screen_image_bytes]);

class Replacement {
public:
    // The stream to write d's new bytes to; nullptr with errno when d may not be written, when no file
    // can be made beside a regular file (it is never written in place), or when it holds a screen
    // image (EEXIST). The new file has the old one's permissions (a new one the default's) and, where
    // this process may give them, its owner and group. Of a file of several names (hard links), the
    // name given gets the new file and the other names keep the old one.
    static std::unique_ptr<Replacement> begin(const Destination& d);
    ~Replacement();  // not committed: nothing of it is kept
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    std::FILE* stream() const { return stream_; }
    // Room for the size bytes to come, set aside now where the file system can (none is made past
    // them): ext4 then has no delayed allocation to write out when the file is moved over the old
    // one. Where it cannot, nothing changes.
    void reserve(std::size_t size);
    // Closes the stream and puts its bytes in place. False (with errno) when the close or the move
    // fails; then nothing of it is kept.
    bool commit();

private:
    explicit Replacement(const Destination& d) : to_(d) {}
    bool open();
    bool keep_permissions(int fd) const;
    bool put_in_place(int fd);
    void forget_part();

    Destination to_;
    std::FILE* stream_ = nullptr;
    std::string part_;        // the name the new bytes are written under, when they have one
    bool anonymous_ = false;  // no name until they are put in place (O_TMPFILE)
};

}  // namespace host

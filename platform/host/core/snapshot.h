// The snapshot: at every key wait in a graphics mode, the screen as scan-out
// shows it, written to a PNG file, the same bytes on every host. The host's
// file system says whether the file may take it and puts it in place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices.h"

namespace host {

// The file a snapshot goes to, as a host's file system has it.
class SnapshotFile {
public:
    enum class Check {
        may_write,
        not_regular,         // a device, a folder, a FIFO: left as it is
        program_file,        // one of the program's own files (its arguments name them)
        screen_image,        // a screen image file (dos::holds_screen_image), perhaps the input under another name
        maybe_program_file,  // an argument's file could not be looked at: it may be this one
        not_writable,        // there, and this process may not write it
        unknown,             // the file system cannot say where the name leads (errno)
    };
    virtual ~SnapshotFile() = default;
    virtual const std::string& name() const = 0;  // as the setting gives it
    // Looked at before each snapshot, until one is refused.
    virtual Check check() = 0;
    // A stream for the whole picture, its `size` bytes, which takes the file's place only when it is
    // committed; nullptr with errno. target: the file's name as it is reached (a link followed), for
    // a failure's line.
    virtual std::FILE* begin(std::string& target, std::size_t size) = 0;
    // The bytes written take the file's place; false with errno, and nothing of them is kept.
    virtual bool commit() = 0;
    // Nothing of the bytes written is kept.
    virtual void discard() = 0;
};

// The screen as scan-out shows it, as the snapshot's PNG (a pixel a DAC entry's number); false, with
// errno where there is one, when it could not be made.
bool snapshot_png(const vga::Vga& vga, std::vector<std::uint8_t>& png);

// A snapshot that cannot be written says so in one line on stderr, once, and leaves nothing
// behind; a refused file is never looked at again.
std::unique_ptr<platform::KeyWaitHook> snapshot(std::unique_ptr<SnapshotFile> file);

}  // namespace host

// The snapshot: at every key wait in a graphics mode, the screen as scan-out
// shows it, written to a PNG file, the same bytes on every host. The host's
// file system says what is at its name and puts it in place; which files it
// never goes to is decided here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices.h"

namespace host {

// The file a snapshot goes to, as a host's file system has it: what is at a name, and the picture
// written beside it and put in its place. The snapshot asks in its own order.
class SnapshotFile {
public:
    // A file by the file system's own identity (a device and an inode, a volume and a file index).
    struct Identity {
        std::uint64_t volume, file;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    // What is at a name (other: a device, a folder, a FIFO; unknown: the file system cannot say, errno),
    // and a file's identity where the file system gives one.
    enum class Kind { nothing, file, other, unknown };
    struct Found {
        Kind kind;
        std::optional<Identity> identity;
    };

    SnapshotFile(std::string name, const std::vector<std::string>& program_arguments)
        : name_(std::move(name)), program_arguments_(program_arguments) {}
    virtual ~SnapshotFile() = default;
    const std::string& name() const { return name_; }  // as the setting gives it
    const std::vector<std::string>& program_arguments() const { return program_arguments_; }

    // What a name reaches now, its links followed: the snapshot's, or one of the program's arguments
    // (its own files, looked at once, at the start). What follows is asked of the last one looked at.
    virtual Found look(const std::string& name) = 0;
    // Whether it holds a screen image (dos::holds_screen_image); one that cannot be read does not.
    virtual bool holds_screen_image() = 0;
    // False when this process may not write it or put another file in its place.
    virtual bool may_be_written() = 0;
    // A stream for the whole picture, its `size` bytes, which takes the file's place only when it is
    // committed; nullptr with errno. target: the file's name as it is reached (a link followed), for
    // a failure's line.
    virtual std::FILE* begin(std::string& target, std::size_t size) = 0;
    // The bytes written take the file's place; false with errno, and nothing of them is kept.
    virtual bool commit() = 0;
    // Nothing of the bytes written is kept.
    virtual void discard() = 0;

private:
    std::string name_;
    std::vector<std::string> program_arguments_;
};

// The screen as scan-out shows it, as the snapshot's PNG (a pixel a DAC entry's number); false, with
// errno where there is one, when it could not be made.
bool snapshot_png(const vga::Vga& vga, std::vector<std::uint8_t>& png);

// Never one of the program's own files (its arguments name them), anything that is not a regular
// file, a screen image file, nor a file this process may not write. A snapshot that cannot be
// written says so in one line on stderr, once, and leaves nothing behind; a refused file is never
// looked at again.
std::unique_ptr<platform::KeyWaitHook> snapshot(std::unique_ptr<SnapshotFile> file);

}  // namespace host

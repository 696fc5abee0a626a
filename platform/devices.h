// The seams between the emulated PC and the host it runs on: what a host
// supplies in place of the console, the keyboard, the monitor and the disk's
// idea of which file is which. The machine knows these interfaces only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/vga/vga.h"

namespace platform {

// The DOS console: bytes as DOS writes them (Shift-JIS, CR LF).
class Console {
public:
    virtual ~Console() = default;
    virtual void write(dos::Stream stream, std::string_view bytes) = 0;
    virtual void flush() {}  // at program exit
};

// The keyboard behind int 21h function 07h.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // One key; returns at once (with 0) when no key can ever come, as at the end of the input.
    virtual std::uint8_t wait_key() = 0;
};

// A monitor that shows the screen as it changes, and may take keys while it does.
class Monitor {
public:
    virtual ~Monitor() = default;
    virtual void mode_set(const vga::Vga& vga) = 0;   // after every BIOS mode set
    virtual void frame_due(const vga::Vga& vga) = 0;  // every few thousand display memory writes while a program
                                                      // draws; the monitor's own clock says whether to show one
    virtual void present(const vga::Vga& vga) = 0;    // shows this frame now
    // At a key wait in a graphics mode: true when the key came in the monitor; false when the monitor
    // cannot take one (no window, or the window was lost), and the keyboard is asked.
    virtual bool wait_key(const vga::Vga& vga) = 0;
};

// Something a host does at every key wait, before the key is taken (a snapshot of the screen, a
// test's record of it). It sees the screen in whatever mode it is.
class KeyWaitHook {
public:
    virtual ~KeyWaitHook() = default;
    virtual void key_wait(const vga::Vga& vga) = 0;
};

// Which names reach which files, as the host's file system knows it.
class FileIdentity {
public:
    virtual ~FileIdentity() = default;
    // Whether name is another way to reach the file already open (the same path, another
    // spelling of it, a symbolic or hard link).
    virtual bool same_file(const char* name, std::FILE* open) = 0;
};

struct Devices {
    std::unique_ptr<Console> console;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Monitor> monitor;  // none: headless
    std::vector<std::unique_ptr<KeyWaitHook>> key_wait_hooks;
    std::unique_ptr<FileIdentity> file_identity;  // none: no name is taken for an open file
};

}  // namespace platform

// The seams between the emulated PC and the host it runs on: what a host
// supplies in place of the console, the keyboard, the monitor, the disk and
// the memory the video planes live in. The machine knows these interfaces
// only, and makes no call of the OS's own.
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

// The disk, as the host's file system has it: which names reach which files, and files written
// whole or not at all.
class Disk {
public:
    virtual ~Disk() = default;
    // Whether name may be another way to reach the file already open (the same path, another
    // spelling of it, a symbolic or hard link). When the file system cannot say, it may: the open
    // file is never taken for another.
    virtual bool may_name(const char* name, std::FILE* open) = 0;
    // A file to read, as DOS opens one; nullptr with errno when it cannot be (EISDIR for a folder:
    // DOS opens no folder as a file).
    virtual std::FILE* open(const char* name) = 0;
    // A file to write under name, as DOS creates one (made, or emptied when it is there), that takes
    // name's place only when it is closed whole: until then what name holds is as it was.
    // nullptr with errno when name may not be written, when a file there has no room beside it for
    // the new one (it is never written in place), or when it holds a screen image
    // (dos::holds_screen_image; EEXIST). Devices, FIFOs and the standard streams are written in place.
    virtual std::FILE* create(const char* name) = 0;
    // Closes a file that create gave. keep: its bytes take name's place, and the result is 0, or EOF
    // when that fails; otherwise nothing of it is kept.
    virtual int close_created(std::FILE* file, bool keep) = 0;
};

struct Devices {
    std::unique_ptr<Console> console;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Monitor> monitor;  // none: headless
    std::vector<std::unique_ptr<KeyWaitHook>> key_wait_hooks;
    std::unique_ptr<Disk> disk;  // none: files are opened, made and emptied in place, and no name is taken for an
                                 // open file
    std::unique_ptr<vga::PlaneMemory> plane_memory;  // none: the heap's
};

}  // namespace platform

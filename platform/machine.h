// The emulated PC that a program runs on: the VGA with its BIOS, the DOS
// services, and the host devices that stand in for console, keyboard and
// monitor. One machine is current while a program runs on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/vga/vga.h"
#include "platform/video_registers.h"

namespace platform {

using ProgramMain = std::function<void(int argc, char** argv)>;

class Console {
public:
    virtual ~Console() = default;
    virtual void write(dos::Stream stream, std::string_view bytes) = 0;  // bytes as DOS writes them
    virtual void flush() {}
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual std::uint8_t wait_key() = 0;  // returns at once when no key can come
};

// A monitor for the machine: shown frames and, while it shows one, the keys.
class Monitor {
public:
    virtual ~Monitor() = default;
    virtual void mode_set(const vga::Vga& vga) = 0;
    virtual void frame_due(const vga::Vga& vga) = 0;  // called now and then while the display changes
    virtual void present(const vga::Vga& vga) = 0;    // shows this frame now
    virtual bool wait_key(const vga::Vga& vga) = 0;   // false: no window, ask the keyboard
};

struct PortAccess {
    enum Kind : std::uint8_t { in, out, memory_read, memory_write } kind;
    std::uint16_t address;
    std::uint8_t value;
    bool interrupts_enabled;
    friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class Machine {
public:
    struct Devices {
        std::unique_ptr<Console> console;
        std::unique_ptr<Keyboard> keyboard;
        std::unique_ptr<Monitor> monitor;  // none: headless
        std::string snapshot_path;         // PNG written at each key wait in a graphics mode
    };

    explicit Machine(Devices devices, std::uint8_t start_mode = 0x03);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs a program to its exit and gives its exit status (0-255).
    int run(const ProgramMain& main, const std::vector<std::string>& args);

    vga::Vga& vga() { return vga_; }
    bool interrupts_enabled() const { return interrupts_enabled_; }
    unsigned key_waits() const { return key_waits_; }
    std::size_t open_files() const { return open_files_.size(); }
    void trace_accesses(std::vector<PortAccess>* trace) {
        trace_ = trace;
        observed_ = trace_ || monitor_;
    }

    // The services behind pc:: and dos::. The port and memory accesses take a
    // fast path unless a trace or a monitor is watching.
    std::uint8_t in(std::uint16_t port) {
        if (observed_) [[unlikely]]
            return observed_in(port);
        return vga_.read_port(port);
    }
    void out(std::uint16_t port, std::uint8_t value) {
        if (observed_) [[unlikely]]
            return observed_out(port, value);
        vga_.write_port(port, value);
    }
    std::uint8_t read_display(std::uint16_t offset) {
        if (observed_) [[unlikely]]
            return observed_read_display(offset);
        return vga_.read_memory(offset);
    }
    void write_display(std::uint16_t offset, std::uint8_t value) {
        if (observed_) [[unlikely]]
            return observed_write_display(offset, value);
        vga_.write_memory(offset, value);
    }
    void set_interrupts(bool enabled) { interrupts_enabled_ = enabled; }
    void int10(pc::VideoRegisters& r);
    std::FILE* open_file(const char* name, const char* mode);
    int close_file(std::FILE* file);
    void write_text(dos::Stream stream, const char* text);
    std::uint8_t read_key();

private:
    [[gnu::noinline]] std::uint8_t observed_in(std::uint16_t port);
    [[gnu::noinline]] void observed_out(std::uint16_t port, std::uint8_t value);
    [[gnu::noinline]] std::uint8_t observed_read_display(std::uint16_t offset);
    [[gnu::noinline]] void observed_write_display(std::uint16_t offset, std::uint8_t value);
    void record(PortAccess::Kind kind, std::uint16_t address, std::uint8_t value) {
        if (trace_) trace_->push_back({kind, address, value, interrupts_enabled_});
    }
    void display_changed();

    static constexpr unsigned frame_check_interval = 2048;

    vga::Vga vga_;
    Devices devices_;
    Monitor* monitor_ = nullptr;
    bool observed_ = false;
    unsigned frame_countdown_ = frame_check_interval;
    std::uint8_t bios_mode_ = 0x03;           // 0040:0049
    std::uint8_t bios_video_control_ = 0x60;  // 0040:0087, b7 = last mode set kept memory
    bool interrupts_enabled_ = true;
    unsigned key_waits_ = 0;
    std::vector<std::FILE*> open_files_;
    std::vector<PortAccess>* trace_ = nullptr;
};

// The machine the running program is on.
extern Machine* running_machine;
inline Machine& current_machine() { return *running_machine; }

// The start-up of a program on this host: the emulated PC with the terminal
// as console and keyboard, and a window or a snapshot as the DOSV_* settings say.
int start(int argc, char** argv, ProgramMain main);

}  // namespace platform

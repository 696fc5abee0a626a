// The emulated PC that a program runs on: the VGA with its BIOS, the DOS
// services, and the devices a host puts in place of console, keyboard,
// monitor and disk. One machine is current while a program runs on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/devices.h"
#include "platform/dos.h"
#include "platform/vga/vga.h"
#include "platform/video_registers.h"

namespace platform {

using ProgramMain = std::function<void(int argc, char** argv)>;

struct PortAccess {
    enum Kind : std::uint8_t { in, out, memory_read, memory_write } kind;
    std::uint16_t address;
    std::uint8_t value;
    bool interrupts_enabled;
    friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class Machine : private BusWatcher {
public:
    explicit Machine(Devices devices, std::uint8_t start_mode = pc::video_mode::text_80x25);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs a program to its exit and gives its exit status (0-255).
    int run(const ProgramMain& main, const std::vector<std::string>& args);

    vga::Vga& vga() { return bus_.vga(); }
    bool interrupts_enabled() const { return interrupts_enabled_; }
    unsigned key_waits() const { return key_waits_; }
    std::size_t open_files() const { return open_files_.size(); }
    void trace_accesses(std::vector<PortAccess>* trace);

    // The services behind pc:: and dos::.
    void set_interrupts(bool enabled) { interrupts_enabled_ = enabled; }
    void int10(pc::VideoRegisters& r);
    std::FILE* open_file(const char* name, const char* mode);
    int close_file(std::FILE* file);
    bool names_open_file(const char* name, std::FILE* open);
    void write_text(dos::Stream stream, const char* text);
    std::uint8_t read_key();

private:
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t read_display(std::uint16_t offset) override;
    void write_display(std::uint16_t offset, std::uint8_t value) override;
    void record(PortAccess::Kind kind, std::uint16_t address, std::uint8_t value) {
        if (trace_) trace_->push_back({kind, address, value, interrupts_enabled_});
    }
    void display_changed();

    static constexpr unsigned frame_check_interval = 2048;

    Bus bus_;  // the VGA lives on it
    Devices devices_;
    unsigned frame_countdown_ = frame_check_interval;
    std::uint8_t bios_mode_ = pc::video_mode::text_80x25;  // 0040:0049
    std::uint8_t bios_video_control_ = 0x60;              // 0040:0087, b7 = last mode set kept memory
    bool interrupts_enabled_ = true;
    unsigned key_waits_ = 0;
    std::vector<std::FILE*> open_files_;
    std::vector<PortAccess>* trace_ = nullptr;
};

}  // namespace platform

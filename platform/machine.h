// The emulated PC that a program runs on: the VGA with its BIOS, the DOS
// services, and the devices a host puts in place of console, keyboard,
// monitor and disk. One machine is current while a program runs on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/devices.h"
#include "platform/dos.h"
#include "platform/vga/vga.h"
#include "platform/video_registers.h"

namespace platform {

using ProgramMain = std::function<void(int argc, char** argv)>;

inline constexpr int exit_out_of_memory = 255;
// When the emulated PC cannot have the memory it needs: one line on stderr, in the PC's voice;
// gives the status to end with. Needs no memory itself.
int out_of_memory(const char* program);

class Machine {
public:
    explicit Machine(Devices devices, std::uint8_t start_mode = pc::video_mode::text_80x25);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs a program to its exit and gives its exit status (0-255).
    int run(const ProgramMain& main, const std::vector<std::string>& args);

    vga::Vga& vga() { return bus_.vga(); }
    bool interrupts_enabled() const { return interrupts_enabled_; }
    unsigned key_waits() const { return key_waits_; }
    std::size_t open_files() const { return open_files_.size(); }
    // Every access from now on goes into *trace when the trace ends: at the next call (nullptr: no
    // further trace). More than a test's worth of accesses is an error (std::length_error). The
    // programs note their accesses as the tests build them only (DOSV_TRACED_BUS, see
    // platform/emulated/ports.h).
    void trace_accesses(std::vector<PortAccess>* trace);

    // The services behind pc:: and dos::.
    void set_interrupts(bool enabled) { interrupts_enabled_ = enabled; }
    void int10(pc::VideoRegisters& r);
    std::FILE* open_file(const char* name, dos::Mode mode);
    int close_file(std::FILE* file);
    bool names_open_file(const char* name, std::FILE* open);
    void write_text(dos::Stream stream, const char* text);
    std::uint8_t read_key();

private:
    static constexpr std::size_t trace_capacity = 1 << 16;
    struct OpenFile {
        std::FILE* file;
        bool created;  // by the disk, to take its name's place when closed
    };
    void close_all_files();

    Bus bus_;  // the VGA lives on it, on the planes' memory taken from the devices
    Devices devices_;
    std::uint8_t bios_mode_ = pc::video_mode::text_80x25;  // 0040:0049
    std::uint8_t bios_video_control_ = 0x60;              // 0040:0087, b7 = last mode set kept memory
    bool interrupts_enabled_ = true;
    unsigned key_waits_ = 0;
    std::vector<OpenFile> open_files_;
    std::unique_ptr<BusTrace> trace_;
    std::vector<PortAccess>* trace_out_ = nullptr;
};

}  // namespace platform

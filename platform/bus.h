// What the CPU reaches with IN, OUT and memory accesses: the VGA's ports and
// its display memory window at segment A000h.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/vga/vga.h"

namespace platform {

class Monitor;  // platform/devices.h

struct PortAccess {
    enum Kind : std::uint8_t { in, out, memory_read, memory_write } kind;
    std::uint16_t address;
    std::uint8_t value;
    bool interrupts_enabled;
    friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

// Every access in order, for a test that checks a program's sequences. Noted inline, with no call on
// the way, each access packed into one 64-bit word (a type that no VGA state has), so that noting
// hides nothing of the VGA's state from the compiler: see Bus.
class BusTrace {
public:
    // interrupts_enabled: the CPU's interrupt flag, noted with each access.
    BusTrace(std::size_t capacity, const bool& interrupts_enabled)
        : words_(capacity), interrupts_enabled_(interrupts_enabled) {}

    [[gnu::always_inline]] void note(PortAccess::Kind kind, std::uint16_t address, std::uint8_t value) {
        if (count_ < words_.size()) [[likely]]
            words_[count_] = std::uint64_t{kind} | std::uint64_t{address} << 8 | std::uint64_t{value} << 24 |
                             std::uint64_t{interrupts_enabled_} << 32;
        ++count_;
    }
    // What was noted; more accesses than the capacity is an error (std::length_error).
    std::vector<PortAccess> accesses() const;

private:
    std::vector<std::uint64_t> words_;
    std::size_t count_ = 0;
    const bool& interrupts_enabled_;
};

// The VGA sits on the bus: it lives here, so the fast path reaches it without another indirection.
//
// The fast path is inline in the programs' loops, straight into the VGA model (forced, so that
// builds with sanitizers inline it too). Nothing on it calls out of line before a display write is
// done: a call there could change any VGA state as far as the compiler knows, and it would then
// reload every register of a pixel's OUTs and the latches of its read from memory. So the monitor
// is told only after a write, and its countdown is the one check on the way (a count that never
// runs out when there is no monitor). It keeps plot_pixel a few instructions on the plane word:
// bench/README.md, "The bus's fast path".
//
// Each access is noted in a trace only where it is asked for, `noted`: the programs as the tests
// build them (see platform/emulated/ports.h). A check of the trace at every access costs more than
// its test: with it the compiler must keep every register store of a pixel's OUTs (a noted access
// could see them), where without it only the last of each is made: bench/README.md, "The trace in
// the tests' build only".
class Bus {
public:
    explicit Bus(std::unique_ptr<vga::PlaneMemory> memory = nullptr) : vga_(std::move(memory)) {}  // none: the heap's
    vga::Vga& vga() { return vga_; }

    template <bool noted = false>
    [[gnu::always_inline]] std::uint8_t in(std::uint16_t port) {
        const std::uint8_t v = vga_.read_port(port);
        if constexpr (noted) note(PortAccess::in, port, v);
        return v;
    }
    template <bool noted = false>
    [[gnu::always_inline]] void out(std::uint16_t port, std::uint8_t value) {
        vga_.write_port(port, value);
        if constexpr (noted) note(PortAccess::out, port, value);
    }
    // A 16-bit OUT: the low byte to port, the high byte to port + 1.
    template <bool noted = false>
    [[gnu::always_inline]] void out16(std::uint16_t port, std::uint16_t value) {
        const auto low = static_cast<std::uint8_t>(value & 0xFF), high = static_cast<std::uint8_t>(value >> 8);
        vga_.write_port_pair(port, low, high);
        if constexpr (noted) {
            note(PortAccess::out, port, low);
            note(PortAccess::out, static_cast<std::uint16_t>(port + 1), high);
        }
    }
    template <bool noted = false>
    [[gnu::always_inline]] std::uint8_t read_display(std::uint16_t offset) {
        const std::uint8_t v = vga_.read_memory(offset);
        if constexpr (noted) note(PortAccess::memory_read, offset, v);
        return v;
    }
    template <bool noted = false>
    [[gnu::always_inline]] void write_display(std::uint16_t offset, std::uint8_t value) {
        vga_.write_memory(offset, value);
        if constexpr (noted) note(PortAccess::memory_write, offset, value);
        if (--frame_countdown_ == 0) [[unlikely]]
            frame_due();
    }

    void trace(BusTrace* trace) { trace_ = trace; }
    void show_frames_on(Monitor* monitor) {
        monitor_ = monitor;
        frame_countdown_ = monitor ? frame_check_interval : never;
    }

private:
    static constexpr std::size_t frame_check_interval = 2048;  // display writes
    static constexpr std::size_t never = ~std::size_t{0};
    [[gnu::always_inline]] void note(PortAccess::Kind kind, std::uint16_t address, std::uint8_t value) {
        if (trace_) [[unlikely]]
            trace_->note(kind, address, value);
    }
    [[gnu::noinline]] void frame_due();

    vga::Vga vga_;
    BusTrace* trace_ = nullptr;
    Monitor* monitor_ = nullptr;
    std::size_t frame_countdown_ = never;
};

// The bus of the machine the running program is on.
extern Bus* running_bus;

}  // namespace platform

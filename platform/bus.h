// What the CPU reaches with IN, OUT and memory accesses: the VGA's ports and
// its display memory window at segment A000h.
#pragma once

#include <cstdint>

#include "platform/vga/vga.h"

namespace platform {

// Sees every access while someone watches: a trace, or a monitor that shows frames as they are drawn.
class BusWatcher {
public:
    virtual ~BusWatcher() = default;
    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint8_t read_display(std::uint16_t offset) = 0;
    virtual void write_display(std::uint16_t offset, std::uint8_t value) = 0;
};

// The VGA sits on the bus: it lives here, so the fast path reaches it without another indirection.
class Bus {
public:
    vga::Vga& vga() { return vga_; }

    // The fast path, inline in the programs' loops: straight into the VGA model unless a watcher is
    // there. It is about a quarter of a whole kalve -7 run; keep it inline (forced, so that builds
    // with sanitizers inline it too), and the watched path out of the way behind the one test.
    [[gnu::always_inline]] std::uint8_t in(std::uint16_t port) {
        if (watcher_) [[unlikely]]
            return watcher_->in(port);
        return vga_.read_port(port);
    }
    [[gnu::always_inline]] void out(std::uint16_t port, std::uint8_t value) {
        if (watcher_) [[unlikely]]
            return watcher_->out(port, value);
        vga_.write_port(port, value);
    }
    // A 16-bit OUT: the low byte to port, the high byte to port + 1.
    [[gnu::always_inline]] void out16(std::uint16_t port, std::uint16_t value) {
        const auto low = static_cast<std::uint8_t>(value & 0xFF), high = static_cast<std::uint8_t>(value >> 8);
        if (watcher_) [[unlikely]] {
            watcher_->out(port, low);
            watcher_->out(static_cast<std::uint16_t>(port + 1), high);
            return;
        }
        vga_.write_port_pair(port, low, high);
    }
    [[gnu::always_inline]] std::uint8_t read_display(std::uint16_t offset) {
        if (watcher_) [[unlikely]]
            return watcher_->read_display(offset);
        return vga_.read_memory(offset);
    }
    [[gnu::always_inline]] void write_display(std::uint16_t offset, std::uint8_t value) {
        if (watcher_) [[unlikely]]
            return watcher_->write_display(offset, value);
        vga_.write_memory(offset, value);
    }

    void watch(BusWatcher* watcher) { watcher_ = watcher; }

private:
    vga::Vga vga_;
    BusWatcher* watcher_ = nullptr;
};

// The bus of the machine the running program is on.
extern Bus* running_bus;

}  // namespace platform

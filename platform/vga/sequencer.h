// Sequencer, ports 3C4h (index) and 3C5h (data).
#pragma once

#include <array>
#include <cstdint>

namespace vga {

class Sequencer {
public:
    static constexpr std::uint8_t register_count = 5;

    struct Registers {
        std::uint8_t reset = 0x03;
        std::uint8_t clocking_mode = 0;  // b5 screen off
        std::uint8_t map_mask = 0x0F;    // b3-0 planes open to CPU writes
        std::uint8_t character_map_select = 0;
        std::uint8_t memory_mode = 0;  // b1 extended memory, b2 odd/even off, b3 chain-4
    };

    void write(std::uint16_t port, std::uint8_t value);
    std::uint8_t read(std::uint16_t port) const;
    void load(const std::array<std::uint8_t, register_count>& values);

    const Registers& registers() const { return regs_; }
    std::uint8_t map_mask() const { return regs_.map_mask; }
    bool chain4() const { return regs_.memory_mode & 0x08; }
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    void write_register(std::uint8_t index, std::uint8_t value);

    Registers regs_;
    std::uint8_t index_ = 0;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga

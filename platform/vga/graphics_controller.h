// Graphics controller, ports 3CEh (index) and 3CFh (data). Holds what the
// memory unit needs to turn CPU reads and writes into plane accesses.
#pragma once

#include <array>
#include <cstdint>

namespace vga {

class GraphicsController {
public:
    static constexpr std::uint8_t register_count = 9;

    struct Registers {
        std::uint8_t set_reset = 0;         // b3-0 per-plane fill value
        std::uint8_t enable_set_reset = 0;  // b3-0, write mode 0 only
        std::uint8_t colour_compare = 0;
        std::uint8_t data_rotate = 0;  // b2-0 rotate count, b4-3 0 replace 1 AND 2 OR 3 XOR
        std::uint8_t read_map_select = 0;  // b1-0
        std::uint8_t graphics_mode = 0;    // b1-0 write mode, b3 read mode, b6 256-colour shift
        std::uint8_t miscellaneous = 0;    // b0 graphics, b3-2 memory map
        std::uint8_t colour_dont_care = 0;
        std::uint8_t bit_mask = 0xFF;
    };

    void write(std::uint16_t port, std::uint8_t value);
    std::uint8_t read(std::uint16_t port) const;
    void load(const std::array<std::uint8_t, register_count>& values);

    const Registers& registers() const { return regs_; }
    std::uint8_t write_mode() const { return regs_.graphics_mode & 0x03; }
    std::uint8_t read_mode() const { return (regs_.graphics_mode >> 3) & 0x01; }
    std::uint8_t rotate_count() const { return regs_.data_rotate & 0x07; }
    std::uint8_t logical_function() const { return (regs_.data_rotate >> 3) & 0x03; }
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    void write_register(std::uint8_t index, std::uint8_t value);

    Registers regs_;
    std::uint8_t index_ = 0;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga

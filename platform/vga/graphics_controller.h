// Graphics controller, ports 3CEh (index) and 3CFh (data). Holds what the
// memory unit needs to turn CPU reads and writes into plane accesses.
#pragma once

#include <array>
#include <cstdint>

namespace vga {

class GraphicsController {
public:
    static constexpr std::uint8_t register_count = 9;
    enum Index : std::uint8_t {
        set_reset_index,
        enable_set_reset_index,
        colour_compare_index,
        data_rotate_index,
        read_map_select_index,
        graphics_mode_index,
        miscellaneous_index,
        colour_dont_care_index,
        bit_mask_index,
    };

    struct Registers {
        std::uint8_t set_reset;         // b3-0 per-plane fill value
        std::uint8_t enable_set_reset;  // b3-0, write mode 0 only
        std::uint8_t colour_compare;
        std::uint8_t data_rotate;      // b2-0 rotate count, b4-3 0 replace 1 AND 2 OR 3 XOR
        std::uint8_t read_map_select;  // b1-0
        std::uint8_t graphics_mode;    // b1-0 write mode, b3 read mode, b6 256-colour shift
        std::uint8_t miscellaneous;    // b0 graphics, b3-2 memory map
        std::uint8_t colour_dont_care;
        std::uint8_t bit_mask;
    };

    void write(std::uint16_t port, std::uint8_t value) {
        if (port == 0x3CE) {
            index_ = value & 0x0F;
        } else {
            reg_[index_] = value & writable[index_];
            if (index_ >= register_count) ++ignored_writes_;
        }
    }
    std::uint8_t read(std::uint16_t port) const {
        return port == 0x3CE ? index_ : index_ < register_count ? reg_[index_] : 0xFF;
    }
    void load(const std::array<std::uint8_t, register_count>& values);

    Registers registers() const {
        return {reg_[0], reg_[1], reg_[2], reg_[3], reg_[4], reg_[5], reg_[6], reg_[7], reg_[8]};
    }
    std::uint8_t reg(Index i) const { return reg_[i]; }
    std::uint8_t write_mode() const { return reg_[graphics_mode_index] & 0x03; }
    std::uint8_t read_mode() const { return (reg_[graphics_mode_index] >> 3) & 0x01; }
    std::uint8_t rotate_count() const { return reg_[data_rotate_index] & 0x07; }
    std::uint8_t logical_function() const { return (reg_[data_rotate_index] >> 3) & 0x03; }
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    // Bits each register keeps; indexes 9-15 hold nothing.
    static constexpr std::array<std::uint8_t, 16> writable = {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};

    std::array<std::uint8_t, 16> reg_ = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    std::uint8_t index_ = 0;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga

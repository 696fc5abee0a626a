// Graphics controller: an index register and the registers it selects. Holds
// what the memory unit needs to turn CPU reads and writes into plane accesses.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware.h"

namespace vga {

class GraphicsController {
public:
    enum Index : std::uint8_t {
        set_reset_index = pc::graphics_register::set_reset,                // b3-0 per-plane fill value
        enable_set_reset_index = pc::graphics_register::enable_set_reset,  // b3-0, write mode 0 only
        colour_compare_index = pc::graphics_register::colour_compare,      // b3-0
        data_rotate_index = pc::graphics_register::data_rotate,  // b2-0 rotate count, b4-3 logical function
        read_map_select_index = pc::graphics_register::read_map_select,  // b1-0
        graphics_mode_index = pc::graphics_register::graphics_mode,  // b1-0 write mode, b3 read mode, b6 256-colour
        miscellaneous_index = pc::graphics_register::miscellaneous,  // b0 graphics, b3-2 memory map
        colour_dont_care_index = pc::graphics_register::colour_dont_care,  // b3-0
        bit_mask_index = pc::graphics_register::bit_mask,
        register_count
    };
    enum class LogicalFunction : std::uint8_t { replace, and_latches, or_latches, xor_latches };

    [[gnu::always_inline]] void write_index(std::uint8_t value) { index_ = value & 0x0F; }
    [[gnu::always_inline]] void write_data(std::uint8_t value) {  // the hot one: every mode-12h pixel writes four
        reg_[index_] = static_cast<Cell>(value & writable[index_]);
        if (index_ >= register_count) [[unlikely]]
            ++ignored_writes_;
    }
    std::uint8_t read_index() const { return static_cast<std::uint8_t>(index_); }
    std::uint8_t read_data() const { return index_ < register_count ? static_cast<std::uint8_t>(reg_[index_]) : 0xFF; }

    // A mode set: the BIOS table's values, the index back to 0.
    void load(const std::array<std::uint8_t, register_count>& values);

    std::uint8_t reg(Index i) const { return static_cast<std::uint8_t>(reg_[i]); }
    std::uint8_t set_reset() const { return reg(set_reset_index); }
    std::uint8_t enable_set_reset() const { return reg(enable_set_reset_index); }
    std::uint8_t colour_compare() const { return reg(colour_compare_index); }
    std::uint8_t colour_dont_care() const { return reg(colour_dont_care_index); }
    std::uint8_t bit_mask() const { return reg(bit_mask_index); }
    std::uint8_t read_map() const { return reg(read_map_select_index); }
    std::uint8_t rotate_count() const { return reg(data_rotate_index) & 0x07; }
    LogicalFunction logical_function() const {
        return static_cast<LogicalFunction>((reg(data_rotate_index) >> 3) & 0x03);
    }
    std::uint8_t write_mode() const { return reg(graphics_mode_index) & 0x03; }
    std::uint8_t read_mode() const { return (reg(graphics_mode_index) >> 3) & 0x01; }
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    // Bits each register keeps; indexes 9-15 hold nothing.
    static constexpr std::array<std::uint8_t, 16> writable = {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};

    // Cells wider than the registers: a store of a byte may alias any object (it is a character
    // type), so byte cells would make every OUT reload the bus, its trace and its monitor in the
    // programs' loops; with these, the compiler sees the register values through a whole pixel.
    using Cell = std::uint16_t;
    std::array<Cell, 16> reg_ = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    Cell index_ = 0;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga

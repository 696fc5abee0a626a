// Graphics controller: an index register and the registers it selects (by
// pc::graphics_register's names), each decoded into its fields as it is
// written. Holds what the memory unit needs to turn CPU reads and writes into
// plane accesses.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware.h"

namespace vga {

// The fields are kept in cells wider than a byte, these enums among them: a store of a byte may
// alias any object (it is a character type), so byte cells would make every OUT reload the bus, its
// trace and its monitor in the programs' loops; with these, the compiler sees the fields through a
// whole pixel (the figure: bench/README.md, "Register cells").

// How a CPU write reaches the planes (graphics mode b1-0).
enum class WriteMode : std::uint16_t {
    mode0,  // the CPU byte rotated, to each plane, or set/reset's bit where set/reset is enabled
    mode1,  // the latches as they are
    mode2,  // the CPU byte's bits 3-0 spread over planes 3-0
    mode3,  // set/reset, under the bit mask ANDed with the rotated CPU byte
};

// What a CPU read gives (graphics mode b3).
enum class ReadMode : std::uint16_t {
    plane,           // the byte of the plane read map select chooses
    colour_compare,  // a bit a pixel: whether its colour is colour compare, in the planes colour don't care keeps
};

// How the data meets the latches before the bit mask (data rotate b4-3).
enum class LogicalFunction : std::uint16_t { replace, and_latches, or_latches, xor_latches };

class GraphicsController {
public:
    static constexpr int register_count = pc::graphics_register::bit_mask + 1;

    [[gnu::always_inline]] void write_index(std::uint8_t value) { index_ = value & 0x0F; }
    // The hot one: every mode-12h pixel writes four, each with an index the compiler knows, so that
    // only that register's case is left.
    [[gnu::always_inline]] void write_data(std::uint8_t value) {
        namespace reg = pc::graphics_register;
        switch (index_) {
        case reg::set_reset: set_reset_ = value & 0x0F; break;
        case reg::enable_set_reset: enable_set_reset_ = value & 0x0F; break;
        case reg::colour_compare: colour_compare_ = value & 0x0F; break;
        case reg::data_rotate:
            rotate_count_ = value & rotate_count_bits;
            logical_function_ = static_cast<LogicalFunction>(value >> logical_function_shift & 0x03);
            break;
        case reg::read_map_select: read_map_ = value & 0x03; break;
        case reg::graphics_mode:
            write_mode_ = static_cast<WriteMode>(value & write_mode_bits);
            read_mode_ = static_cast<ReadMode>(value >> read_mode_shift & 0x01);
            shift_modes_ = value & shift_mode_bits;
            break;
        case reg::miscellaneous: miscellaneous_ = value & 0x0F; break;
        case reg::colour_dont_care: colour_dont_care_ = value & 0x0F; break;
        case reg::bit_mask: bit_mask_ = value; break;
        default: ++ignored_writes_; break;  // indexes 9-15 hold nothing
        }
    }
    std::uint8_t read_index() const { return static_cast<std::uint8_t>(index_); }
    std::uint8_t read_data() const { return reg(static_cast<std::uint8_t>(index_)); }
    // A register as the data port reads it back: its fields in their bits (FFh for an index that
    // holds nothing).
    std::uint8_t reg(std::uint8_t index) const;

    // A mode set: the BIOS table's values, the index back to 0.
    void load(const std::array<std::uint8_t, register_count>& values);

    std::uint8_t set_reset() const { return static_cast<std::uint8_t>(set_reset_); }
    std::uint8_t enable_set_reset() const { return static_cast<std::uint8_t>(enable_set_reset_); }
    std::uint8_t colour_compare() const { return static_cast<std::uint8_t>(colour_compare_); }
    std::uint8_t colour_dont_care() const { return static_cast<std::uint8_t>(colour_dont_care_); }
    std::uint8_t bit_mask() const { return static_cast<std::uint8_t>(bit_mask_); }
    std::uint8_t read_map() const { return static_cast<std::uint8_t>(read_map_); }
    std::uint8_t rotate_count() const { return static_cast<std::uint8_t>(rotate_count_); }
    LogicalFunction logical_function() const { return logical_function_; }
    WriteMode write_mode() const { return write_mode_; }
    ReadMode read_mode() const { return read_mode_; }
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    // Where the fields sit in their registers, for the decoding above and reg's read-back.
    static constexpr std::uint8_t rotate_count_bits = 0x07, write_mode_bits = 0x03;
    static constexpr std::uint8_t shift_mode_bits = 0x70;  // graphics mode b6 256-colour, b5 interleaved, b4 odd/even
    static constexpr int logical_function_shift = 3, read_mode_shift = 3;

    using Cell = std::uint16_t;
    Cell index_ = 0;
    Cell set_reset_ = 0, enable_set_reset_ = 0, colour_compare_ = 0;
    Cell rotate_count_ = 0;
    LogicalFunction logical_function_ = LogicalFunction::replace;
    Cell read_map_ = 0;
    WriteMode write_mode_ = WriteMode::mode0;
    ReadMode read_mode_ = ReadMode::plane;
    Cell shift_modes_ = 0;
    Cell miscellaneous_ = 0;  // b0 graphics, b1 chain odd/even, b3-2 memory map: kept, not used
    Cell colour_dont_care_ = 0;
    Cell bit_mask_ = 0xFF;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga

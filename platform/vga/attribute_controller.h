// Attribute controller, ports 3C0h (index/data write, index read) and 3C1h
// (data read). One flip-flop decides whether a write to 3C0h is an index or
// data; reading Input Status 1 (3DAh) puts it back to the index state.
#pragma once

#include <array>
#include <cstdint>

namespace vga {

class AttributeController {
public:
    static constexpr std::uint8_t register_count = 0x15;

    struct Registers {
        std::array<std::uint8_t, 16> palette{};  // 6-bit DAC entry numbers
        std::uint8_t mode_control = 0;           // b0 graphics, b6 8-bit colour, b7 P54S
        std::uint8_t overscan = 0;
        std::uint8_t colour_plane_enable = 0;  // b3-0 mask the pixel bits
        std::uint8_t pel_panning = 0;
        std::uint8_t colour_select = 0;  // b1-0 DAC b5-4 (with P54S), b3-2 DAC b7-6
    };

    void write(std::uint8_t value);  // port 3C0h
    std::uint8_t read_index() const { return index_; }
    std::uint8_t read_data() const;  // port 3C1h
    void reset_flip_flop() { data_state_ = false; }

    void load(const std::array<std::uint8_t, register_count>& values);

    const Registers& registers() const { return regs_; }
    bool palette_address_source() const { return index_ & 0x20; }  // clear = screen blanked
    bool data_state() const { return data_state_; }
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    void write_register(std::uint8_t index, std::uint8_t value);

    Registers regs_;
    std::uint8_t index_ = 0;  // b4-0 register, b5 palette address source
    bool data_state_ = false;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga

// DAC: 256 colour entries of three 6-bit intensities. A write index or a read
// index, then red, green and blue in turn through the data port; the index
// moves on after blue. The PEL mask ANDs every pixel's entry number.
#pragma once

#include <array>
#include <cstdint>

namespace vga {

struct DacColour {
    std::uint8_t red, green, blue;  // 0-63
    friend constexpr bool operator==(DacColour, DacColour) = default;
};

class Dac {
public:
    static constexpr int entries = 256;

    void write_pel_mask(std::uint8_t value) { pel_mask_ = value; }
    void write_read_index(std::uint8_t value);
    void write_write_index(std::uint8_t value);
    void write_data(std::uint8_t value);
    std::uint8_t read_state() const { return reading_ ? 0x03 : 0x00; }  // b1-0: 3 after a read index, 0 after a write index
    std::uint8_t read_write_index() const { return write_index_; }
    std::uint8_t read_data();

    // A mode set: the table, then black up to entry 255; mask and indexes reset.
    void load(const std::uint8_t* rgb_triples, int count);

    const DacColour& entry(std::uint8_t index) const { return colours_[index]; }
    std::uint8_t pel_mask() const { return pel_mask_; }

private:
    std::array<DacColour, entries> colours_{};
    std::array<std::uint8_t, 3> pending_{};  // components of the entry being written
    std::uint8_t pel_mask_ = 0xFF;
    std::uint8_t write_index_ = 0;
    std::uint8_t write_component_ = 0;  // 0 red, 1 green, 2 blue
    std::uint8_t read_index_ = 0;
    std::uint8_t read_component_ = 0;
    bool reading_ = false;  // the last index written was the read index
};

}  // namespace vga

// DAC: 256 colour entries of three 6-bit intensities. Port 3C8h sets the
// write index, 3C7h the read index; 3C9h carries red, green, blue in turn and
// the index moves on after blue. 3C6h is the PEL mask.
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

    void write(std::uint16_t port, std::uint8_t value);
    std::uint8_t read(std::uint16_t port);

    // What a mode set loads: the table, then black up to entry 255.
    void load_defaults(const std::uint8_t* rgb_triples, int count);

    const DacColour& entry(std::uint8_t index) const { return colours_[index]; }
    std::uint8_t pel_mask() const { return pel_mask_; }
    std::uint8_t write_index() const { return write_index_; }

private:
    std::array<DacColour, entries> colours_{};
    std::array<std::uint8_t, 3> pending_{};  // components of the entry being written
    std::uint8_t pel_mask_ = 0xFF;
    std::uint8_t write_index_ = 0;
    std::uint8_t write_component_ = 0;  // 0 red, 1 green, 2 blue
    std::uint8_t read_index_ = 0;
    std::uint8_t read_component_ = 0;
    bool reading_ = false;  // DAC state: last index written was 3C7h
};

}  // namespace vga

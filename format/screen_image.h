// The MSX2 BSAVE screen image file: a 7-byte header, then a copy of video
// memory from address 0000h. Layout constants and the three decodings that
// the viewer and the converters share; no I/O.
#pragma once

#include <cstdint>

namespace screen_image {

inline constexpr std::uint16_t header_bytes = 7;  // FEh, start, end, exec: never examined
inline constexpr std::uint16_t pixel_rows = 212;
inline constexpr std::uint16_t palette_entries = 16;
inline constexpr std::uint16_t palette_entry_bytes = 2;

struct Layout {
    std::uint16_t row_bytes;
    std::uint16_t gap_bytes;  // between pixel area and palette table; 0 = no palette read

    constexpr std::uint32_t pixel_area_bytes() const { return std::uint32_t{pixel_rows} * row_bytes; }
    constexpr std::uint32_t palette_offset() const { return header_bytes + pixel_area_bytes() + gap_bytes; }
};

inline constexpr Layout screen5{128, 3200};
inline constexpr Layout screen7{256, 9856};
inline constexpr Layout screen8{256, 0};

// Bytes a full read of each mode consumes, header included.
inline constexpr std::uint32_t screen5_file_bytes = screen5.palette_offset() + palette_entries * palette_entry_bytes;
inline constexpr std::uint32_t screen7_file_bytes = screen7.palette_offset() + palette_entries * palette_entry_bytes;
inline constexpr std::uint32_t screen8_file_bytes = header_bytes + screen8.pixel_area_bytes();

static_assert(screen5_file_bytes == 30375 && screen7_file_bytes == 64167 && screen8_file_bytes == 54279);

// Sixteen-colour byte (SCREEN 5 and 7): the left pixel in the high nibble.
constexpr std::uint8_t left_pixel(std::uint8_t b) { return b >> 4; }
constexpr std::uint8_t right_pixel(std::uint8_t b) { return b & 0x0F; }

// Palette table entry: first byte 0RRR0BBB, second byte 00000GGG; levels 0-7.
struct PaletteLevels {
    std::uint8_t red, green, blue;
    friend constexpr bool operator==(PaletteLevels, PaletteLevels) = default;
};
constexpr std::uint8_t palette_red(std::uint8_t first) { return (first & 0x70) >> 4; }
constexpr std::uint8_t palette_blue(std::uint8_t first) { return first & 0x07; }
constexpr std::uint8_t palette_green(std::uint8_t second) { return second & 0x07; }
constexpr PaletteLevels decode_palette_entry(std::uint8_t first, std::uint8_t second) {
    return {palette_red(first), palette_green(second), palette_blue(first)};
}

// SCREEN 8 byte: GGGRRRBB; green and red 0-7, blue 0-3.
struct Screen8Levels {
    std::uint8_t green, red, blue;
    friend constexpr bool operator==(Screen8Levels, Screen8Levels) = default;
};
constexpr Screen8Levels decode_screen8(std::uint8_t b) {
    return {static_cast<std::uint8_t>(b >> 5), static_cast<std::uint8_t>((b >> 2) & 0x07),
            static_cast<std::uint8_t>(b & 0x03)};
}

}  // namespace screen_image

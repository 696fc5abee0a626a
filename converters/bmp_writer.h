// The BMP file the converters write: a little-endian writer and the headers,
// field by field in the order of the format's table. One byte per putc, as
// the programs write everything.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dos.h"

namespace bmp {

inline void write_byte(dos::File* out, std::uint8_t b) { dos::putc(b, out); }
inline void write_u16(dos::File* out, std::uint16_t v) {
    write_byte(out, static_cast<std::uint8_t>(v));
    write_byte(out, static_cast<std::uint8_t>(v >> 8));
}
inline void write_u32(dos::File* out, std::uint32_t v) {
    write_u16(out, static_cast<std::uint16_t>(v));
    write_u16(out, static_cast<std::uint16_t>(v >> 16));
}

struct Colour {
    std::uint8_t blue, green, red;  // written with a zero byte after them
};
using ColourTable = std::array<Colour, 256>;  // the first 2^bits_per_pixel entries are written

inline constexpr std::uint32_t file_header_bytes = 14, info_header_bytes = 40;

// The geometry of a BMP whose rows are `row_bytes` each, bottom row first.
struct Geometry {
    std::uint32_t row_bytes;
    std::uint32_t rows;
    std::uint16_t bits_per_pixel;

    constexpr std::uint32_t width() const { return row_bytes * 8 / bits_per_pixel; }
    constexpr std::uint32_t colour_table_entries() const { return 1u << bits_per_pixel; }
    constexpr std::uint32_t pixel_rows_offset() const {
        return file_header_bytes + info_header_bytes + 4 * colour_table_entries();
    }
    constexpr std::uint32_t file_bytes() const { return pixel_rows_offset() + row_bytes * rows; }
};

template <Geometry g>
void write_headers(dos::File* out) {
    static_assert(g.row_bytes % 4 == 0, "rows are written as they stand: a row needs no padding to 4 bytes");
    write_byte(out, 'B');  // signature
    write_byte(out, 'M');
    write_u32(out, g.file_bytes());         // file size
    write_u16(out, 0);                      // reserved
    write_u16(out, 0);                      // reserved
    write_u32(out, g.pixel_rows_offset());  // offset of the pixel rows
    write_u32(out, info_header_bytes);      // info header size
    write_u32(out, g.width());              // width
    write_u32(out, g.rows);                 // height, positive: bottom row first
    write_u16(out, 1);                      // planes
    write_u16(out, g.bits_per_pixel);       // bits per pixel
    write_u32(out, 0);                      // compression: none
    write_u32(out, 0);                      // image size
    write_u32(out, 0);                      // horizontal resolution
    write_u32(out, 0);                      // vertical resolution
    write_u32(out, 0);                      // colours used: all the bit count allows
    write_u32(out, 0);                      // important colours
}

template <Geometry g>
void write_colour_table(dos::File* out, const ColourTable& table) {
    for (std::uint32_t i = 0; i < g.colour_table_entries(); ++i) {
        write_byte(out, table[i].blue);
        write_byte(out, table[i].green);
        write_byte(out, table[i].red);
        write_byte(out, 0);
    }
}

}  // namespace bmp

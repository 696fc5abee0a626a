// The one run sequence of both converters: a screen image file in, a BMP
// file out, the pixel area staged in mode-13h display memory between the two.
// A Variant supplies what differs: its texts, its sizes, what it reads after
// the pixel area and the colour table it writes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "format/screen_image.h"
#include "platform/dos.h"
#include "platform/pc.h"

namespace converter {

inline constexpr int exit_success = 0;
inline constexpr int exit_cannot_open = 1;
inline constexpr int exit_close_failed = 255;

inline constexpr std::uint8_t read_current_mode = 0x0F, set_mode = 0x00;
inline constexpr std::uint8_t mode_13h = 0x13;
inline constexpr std::uint8_t keep_memory_bit = 0x80;

// A read at or past the end of the input, or a failed one, gives FFh.
inline std::uint8_t read_byte(std::FILE* in) { return static_cast<std::uint8_t>(std::getc(in)); }
inline void write_byte(std::FILE* out, std::uint8_t b) { std::putc(b, out); }

inline void write_u16(std::FILE* out, std::uint16_t v) {
    write_byte(out, static_cast<std::uint8_t>(v));
    write_byte(out, static_cast<std::uint8_t>(v >> 8));
}
inline void write_u32(std::FILE* out, std::uint32_t v) {
    write_u16(out, static_cast<std::uint16_t>(v));
    write_u16(out, static_cast<std::uint16_t>(v >> 16));
}

inline constexpr std::uint32_t bmp_file_header_bytes = 14, bmp_info_header_bytes = 40;

template <class Variant>
constexpr std::uint32_t pixel_rows_offset =
    bmp_file_header_bytes + bmp_info_header_bytes + 4u * Variant::colour_table_entries;
template <class Variant>
constexpr std::uint32_t bmp_file_bytes = pixel_rows_offset<Variant> + Variant::pixel_area_bytes;

template <class Variant>
void write_bmp_headers(std::FILE* out) {
    write_byte(out, 'B');  // signature
    write_byte(out, 'M');
    write_u32(out, bmp_file_bytes<Variant>);                           // file size
    write_u16(out, 0);                                                 // reserved
    write_u16(out, 0);                                                 // reserved
    write_u32(out, pixel_rows_offset<Variant>);                        // offset of the pixel rows
    write_u32(out, bmp_info_header_bytes);                             // info header size
    write_u32(out, Variant::row_bytes * 8 / Variant::bits_per_pixel);  // width
    write_u32(out, screen_image::pixel_rows);                          // height, positive: bottom row first
    write_u16(out, 1);                                                 // planes
    write_u16(out, Variant::bits_per_pixel);                           // bits per pixel
    write_u32(out, 0);                                                 // compression: none
    write_u32(out, 0);                                                 // image size
    write_u32(out, 0);                                                 // horizontal resolution
    write_u32(out, 0);                                                 // vertical resolution
    write_u32(out, 0);                                                 // colours used: all the bit count allows
    write_u32(out, 0);                                                 // important colours
}

template <class Variant>
[[noreturn]] void run(int argc, char** argv) {
    using dos::Stream;
    constexpr std::uint16_t N = Variant::pixel_area_bytes;
    constexpr std::uint16_t L = Variant::row_bytes;

    // 1. No argument: the usage text.
    if (argc < 2) {
        dos::write_text(Stream::out, Variant::title);
        dos::write_text(Stream::out, Variant::notice);
        dos::write_text(Stream::out, Variant::usage);
        dos::exit(exit_success);
    }

    // 2. The input.
    std::FILE* in = dos::open_file(argv[1], "rb");
    if (!in) {
        dos::write_text(Stream::out, Variant::not_found);
        dos::exit(exit_cannot_open);
    }

    // 3. The output; never the input under another name, which opening it
    // for writing would empty before it is read.
    std::FILE* out = nullptr;
    if (argc >= 3 && !dos::names_open_file(argv[2], in)) out = dos::open_file(argv[2], "wb");
    if (!out) {
        dos::write_text(Stream::out, Variant::cannot_open);
        dos::exit(exit_cannot_open);
    }

    // 4. The BSAVE header, unexamined.
    for (int i = 0; i < screen_image::header_bytes; ++i) read_byte(in);

    // 5. The mode to come back to.
    pc::VideoRegisters r;
    r.ah = read_current_mode;
    pc::int10(r);
    const std::uint8_t saved_video_mode = r.al;

    // 6. Mode 13h: its display memory is the staging buffer.
    r = {};
    r.ah = set_mode;
    r.al = mode_13h;
    pc::int10(r);

    // 7. The pixel area into the staging buffer.
    for (std::uint16_t k = 0; k < N; ++k) pc::write_display(k, read_byte(in));

    // 8. What follows the pixel area.
    typename Variant::Colours colours{};
    Variant::read_after_pixel_area(in, colours);

    // 9.
    dos::close_file(in);

    // 10. and 11. Headers and colour table.
    write_bmp_headers<Variant>(out);
    Variant::write_colour_table(out, colours);

    // 12. The rows, bottom row first.
    for (std::uint16_t row = 0; row < screen_image::pixel_rows; ++row) {
        const auto start = static_cast<std::uint16_t>((screen_image::pixel_rows - 1 - row) * L);
        for (std::uint16_t i = 0; i < L; ++i) write_byte(out, pc::read_display(static_cast<std::uint16_t>(start + i)));
    }

    // 13. The mode found at the start, with a cleared screen.
    r = {};
    r.ah = set_mode;
    r.al = saved_video_mode & static_cast<std::uint8_t>(~keep_memory_bit);
    pc::int10(r);

    // 14. A write that failed on the way fails the run as a failed close does.
    const bool write_failed = std::ferror(out);
    const int closed = dos::close_file(out);
    dos::exit(closed == 0 && !write_failed ? exit_success : exit_close_failed);
}

}  // namespace converter

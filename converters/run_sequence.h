// The one run sequence of both converters: a screen image file in, a BMP
// file out, the pixel area staged in mode-13h display memory between the two.
// A Variant is data: the texts that differ, the screen layout, the bits per
// pixel, and the one step that fills the colour table.
#pragma once

#include <cstdint>

#include "converters/bmp_writer.h"
#include "converters/texts.h"
#include "format/screen_image.h"
#include "platform/dos.h"
#include "platform/pc.h"

namespace converter {

inline constexpr int exit_success = 0;
inline constexpr int exit_cannot_open = 1;
inline constexpr int exit_failed = 255;  // a read, a write or the close of the output failed

// How many reads of the input status register the wait for the vertical retrace takes at most: more
// than one frame's worth on the slowest PC's bus (about 1 us a read, a frame 14-20 ms).
inline constexpr std::uint16_t retrace_wait_reads = 0xFFFF;

// A failure after the files are open: said in its line, the old output kept.
[[noreturn]] inline void fail(const char* line) {
    dos::write_text(dos::Stream::err, line);
    dos::exit(exit_failed);
}

// The input file, one byte per getc. A read at or past the end of the input gives FFh, and so does
// every read after a failed one: what a read could still deliver after an error is no longer the
// file's bytes in their places, so none of it is used.
class Input {
public:
    explicit Input(dos::File* file) : file_(file) {}
    std::uint8_t read_byte() {
        if (over_) [[unlikely]]
            return 0xFF;
        const int c = dos::getc(file_);
        if (c != dos::end_of_file) [[likely]]
            return static_cast<std::uint8_t>(c);
        over_ = true;
        return 0xFF;
    }
    bool failed() const { return dos::ferror(file_); }

private:
    dos::File* file_;
    bool over_ = false;
};

struct Variant {
    const char* title;
    const char* usage;
    screen_image::Layout layout;
    std::uint16_t bits_per_pixel;
    // The colour stage: reads what follows the pixel area, if anything, and fills the colour table.
    void (*fill_colour_table)(Input& in, const screen_image::Layout& layout, bmp::ColourTable& table);

    constexpr bmp::Geometry bmp_geometry() const { return {layout.row_bytes, screen_image::pixel_rows, bits_per_pixel}; }
};

// The colour stage of a file with a palette table: the gap, then the table; a level 0-7 becomes a
// BMP value of level * 32.
inline void file_palette(Input& in, const screen_image::Layout& layout, bmp::ColourTable& table) {
    for (std::uint16_t i = 0; i < layout.gap_bytes; ++i) in.read_byte();
    for (int i = 0; i < screen_image::palette_entries; ++i) {
        const std::uint8_t b1 = in.read_byte();
        table[i].red = static_cast<std::uint8_t>(screen_image::palette_red(b1) << 5);
        table[i].blue = static_cast<std::uint8_t>(screen_image::palette_blue(b1) << 5);
        const std::uint8_t b2 = in.read_byte();
        table[i].green = static_cast<std::uint8_t>(screen_image::palette_green(b2) << 5);
    }
}

template <const Variant& variant>
[[noreturn]] void run(int argc, char** argv) {
    using dos::Stream;
    namespace texts = converter_texts;
    constexpr std::uint16_t pixel_area_bytes = variant.layout.pixel_area_bytes();
    constexpr std::uint16_t row_bytes = variant.layout.row_bytes;
    constexpr bmp::Geometry geometry = variant.bmp_geometry();

    // Usage: with no argument, the title, the notice and the usage line. With more words than an input
    // and an output, the same lines and nothing opened: the likely cause is a pattern that matched
    // several files, whose second match would otherwise be taken for the output and replaced.
    if (argc < 2 || argc > 3) {
        dos::write_text(Stream::out, variant.title);
        dos::write_text(Stream::out, texts::notice);
        dos::write_text(Stream::out, variant.usage);
        dos::exit(argc < 2 ? exit_success : exit_cannot_open);
    }

    // Opening the input.
    dos::File* in_file = dos::open_file(argv[1], dos::Mode::read);
    if (!in_file) {
        dos::write_text(Stream::out, texts::not_found);
        dos::exit(exit_cannot_open);
    }

    // Opening the output; never the input under another name, which opening it
    // for writing would empty before it is read.
    dos::File* out = nullptr;
    if (argc >= 3 && !dos::names_open_file(argv[2], in_file)) out = dos::open_file(argv[2], dos::Mode::write);
    if (!out) {
        dos::write_text(Stream::out, texts::cannot_open);
        dos::exit(exit_cannot_open);
    }

    // Skipping the BSAVE header, unexamined.
    Input in(in_file);
    for (int i = 0; i < screen_image::header_bytes; ++i) in.read_byte();

    // Noting the video mode to come back to.
    pc::VideoRegisters r;
    r.ah = pc::video_bios::read_mode;
    pc::int10(r);
    const std::uint8_t saved_video_mode = r.al;

    // Setting mode 13h: its display memory is the staging buffer.
    r = {};
    r.ah = pc::video_bios::set_mode;
    r.al = pc::video_mode::chained_320x200x256;
    pc::int10(r);

    // The frame the screen was drawing when the mode changed is let end first: a display still scanning
    // that frame out in the old mode's layout may misplace what is staged meanwhile (DOSBox 0.74's S3
    // machine copies the first 80 bytes over offset 2000h). A display without the retrace bit ends the
    // wait at its bound.
    for (std::uint16_t i = 0; i < retrace_wait_reads; ++i)
        if (pc::inp(pc::port::input_status_1) & pc::input_status::vertical_retrace) break;

    // Staging: the pixel area into display memory.
    for (std::uint16_t k = 0; k < pixel_area_bytes; ++k) pc::write_display(k, in.read_byte());

    // The colours: what follows the pixel area, into the colour table.
    bmp::ColourTable colours{};
    variant.fill_colour_table(in, variant.layout, colours);

    // Closing the input. A read that failed leaves no output: what came after it is not the file's
    // bytes in their places.
    const bool read_failed = in.failed();
    dos::close_file(in_file);

    if (!read_failed) {
        // Writing the BMP: its headers and colour table,
        bmp::write_headers<geometry>(out);
        bmp::write_colour_table<geometry>(out, colours);

        // then the rows from display memory, bottom row first.
        for (std::uint16_t row = 0; row < screen_image::pixel_rows; ++row) {
            const auto start = static_cast<std::uint16_t>((screen_image::pixel_rows - 1 - row) * row_bytes);
            for (std::uint16_t i = 0; i < row_bytes; ++i)
                bmp::write_byte(out, pc::read_display(static_cast<std::uint16_t>(start + i)));
        }
    }

    // Restoring the mode found at the start, with a cleared screen.
    r = {};
    r.ah = pc::video_bios::set_mode;
    r.al = saved_video_mode & static_cast<std::uint8_t>(~pc::video_bios::keep_memory);
    pc::int10(r);

    // Finishing: the output closed, and in its place only when whole. A failed read or write on the
    // way fails the run as a failed close does, and the output is never closed, so the old one stays.
    if (read_failed) fail(texts::read_failed);
    if (dos::ferror(out)) fail(texts::write_failed);
    if (dos::close_file(out) != 0) fail(texts::close_failed);
    dos::exit(exit_success);
}

}  // namespace converter

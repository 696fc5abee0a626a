// VELDRAN: a SCREEN 5 screen image file to a 4-bit BMP with the file's own
// sixteen colours. The pixel bytes are BMP pixel bytes as they stand.
#include "converters/veldran.h"

#include "converters/run_sequence.h"

namespace veldran {

namespace {

// The gap, then the palette table: a level 0-7 becomes a BMP value of level * 32.
void read_palette(converter::Input& in, bmp::ColourTable& table) {
    for (std::uint16_t i = 0; i < screen_image::screen5.gap_bytes; ++i) in.read_byte();
    for (int i = 0; i < screen_image::palette_entries; ++i) {
        const std::uint8_t b1 = in.read_byte();
        table[i].red = static_cast<std::uint8_t>(screen_image::palette_red(b1) << 5);
        table[i].blue = static_cast<std::uint8_t>(screen_image::palette_blue(b1) << 5);
        const std::uint8_t b2 = in.read_byte();
        table[i].green = static_cast<std::uint8_t>(screen_image::palette_green(b2) << 5);
    }
}

constexpr converter::Variant screen5{converter_texts::veldran_title, converter_texts::veldran_usage,
                                     screen_image::screen5, 4, read_palette};

static_assert(screen5.bmp_geometry().file_bytes() == 27254 && screen5.bmp_geometry().pixel_rows_offset() == 118);

}  // namespace

void main_routine(int argc, char** argv) { converter::run<screen5>(argc, argv); }

}  // namespace veldran

// MORVISK: a SCREEN 8 screen image file to an 8-bit BMP. A SCREEN 8 byte is
// its own colour, so a fixed table maps every byte value to that colour and
// the pixel bytes pass unchanged.
#include "converters/morvisk.h"

#include "converters/run_sequence.h"

namespace morvisk {

namespace {

// Nothing comes from the input: entry i is the colour of SCREEN 8 byte i.
void fixed_colours(converter::Input&, const screen_image::Layout&, bmp::ColourTable& table) {
    for (int i = 0; i < 256; ++i) {
        const screen_image::Screen8Levels l = screen_image::decode_screen8(static_cast<std::uint8_t>(i));
        table[i] = {static_cast<std::uint8_t>(l.blue << 6), static_cast<std::uint8_t>(l.green << 5),
                    static_cast<std::uint8_t>(l.red << 5)};
    }
}

constexpr converter::Variant screen8{converter_texts::morvisk_title, converter_texts::morvisk_usage,
                                     screen_image::screen8, 8, fixed_colours};

static_assert(screen8.bmp_geometry().file_bytes() == 55350 && screen8.bmp_geometry().pixel_rows_offset() == 1078);

}  // namespace

void main_routine(int argc, char** argv) { converter::run<screen8>(argc, argv); }

}  // namespace morvisk

// MORVISK: a SCREEN 8 screen image file to an 8-bit BMP. A SCREEN 8 byte is
// its own colour, so a fixed table maps every byte value to that colour and
// the pixel bytes pass unchanged.
#include "converters/morvisk.h"

#include "converters/run_sequence.h"
#include "converters/texts.h"

namespace morvisk {

namespace {

struct Screen8 {
    static constexpr const char* title = converter_texts::morvisk_title;
    static constexpr const char* notice = converter_texts::notice;
    static constexpr const char* usage = converter_texts::morvisk_usage;
    static constexpr const char* not_found = converter_texts::not_found;
    static constexpr const char* cannot_open = converter_texts::cannot_open;

    static constexpr std::uint16_t pixel_area_bytes = screen_image::screen8.pixel_area_bytes();
    static constexpr std::uint16_t row_bytes = screen_image::screen8.row_bytes;
    static constexpr std::uint16_t bits_per_pixel = 8;
    static constexpr std::uint16_t colour_table_entries = 256;

    struct Colours {};  // nothing comes from the input

    static void read_after_pixel_area(std::FILE*, Colours&) {}

    static void write_colour_table(std::FILE* out, const Colours&) {
        for (int i = 0; i < 256; ++i) {
            const screen_image::Screen8Levels l = screen_image::decode_screen8(static_cast<std::uint8_t>(i));
            converter::write_byte(out, static_cast<std::uint8_t>(l.blue << 6));
            converter::write_byte(out, static_cast<std::uint8_t>(l.green << 5));
            converter::write_byte(out, static_cast<std::uint8_t>(l.red << 5));
            converter::write_byte(out, 0);
        }
    }
};

static_assert(converter::bmp_file_bytes<Screen8> == 55350 && converter::pixel_rows_offset<Screen8> == 1078);

}  // namespace

void main_routine(int argc, char** argv) { converter::run<Screen8>(argc, argv); }

}  // namespace morvisk

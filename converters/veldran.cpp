// VELDRAN: a SCREEN 5 screen image file to a 4-bit BMP with the file's own
// sixteen colours. The pixel bytes are BMP pixel bytes as they stand.
#include "converters/veldran.h"

#include "converters/run_sequence.h"
#include "converters/texts.h"

namespace veldran {

namespace {

struct Screen5 {
    static constexpr const char* title = converter_texts::veldran_title;
    static constexpr const char* notice = converter_texts::notice;
    static constexpr const char* usage = converter_texts::veldran_usage;
    static constexpr const char* not_found = converter_texts::not_found;
    static constexpr const char* cannot_open = converter_texts::cannot_open;

    static constexpr std::uint16_t pixel_area_bytes = screen_image::screen5.pixel_area_bytes();
    static constexpr std::uint16_t row_bytes = screen_image::screen5.row_bytes;
    static constexpr std::uint16_t bits_per_pixel = 4;
    static constexpr std::uint16_t colour_table_entries = 16;

    struct Colours {
        std::uint8_t red[16], green[16], blue[16];  // BMP values: level * 32
    };

    static void read_after_pixel_area(std::FILE* in, Colours& c) {
        for (std::uint16_t i = 0; i < screen_image::screen5.gap_bytes; ++i) converter::read_byte(in);
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t b1 = converter::read_byte(in);
            c.red[i] = static_cast<std::uint8_t>(screen_image::palette_red(b1) << 5);
            c.blue[i] = static_cast<std::uint8_t>(screen_image::palette_blue(b1) << 5);
            const std::uint8_t b2 = converter::read_byte(in);
            c.green[i] = static_cast<std::uint8_t>(screen_image::palette_green(b2) << 5);
        }
    }

    static void write_colour_table(std::FILE* out, const Colours& c) {
        for (int i = 0; i < 16; ++i) {
            converter::write_byte(out, c.blue[i]);
            converter::write_byte(out, c.green[i]);
            converter::write_byte(out, c.red[i]);
            converter::write_byte(out, 0);
        }
    }
};

static_assert(converter::bmp_file_bytes<Screen5> == 27254 && converter::pixel_rows_offset<Screen5> == 118);

}  // namespace

void main_routine(int argc, char** argv) { converter::run<Screen5>(argc, argv); }

}  // namespace veldran

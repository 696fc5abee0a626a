// kalve: shows an MSX2 screen image file on the VGA, waits for a key,
// returns to text mode.
#include "platform/hardware.h"
#include "viewer/kalve.h"

#include "format/screen_image.h"
#include "platform/dos.h"
#include "viewer/texts.h"

namespace kalve {

dos::File* image_file = nullptr;
std::uint16_t row_bytes = screen_image::screen5.row_bytes;
std::uint16_t gap_bytes = screen_image::screen5.gap_bytes;
std::uint8_t thin_mode = 0;
std::uint16_t row = 0, column = 0, entry = 0;
std::uint8_t byte_read = 0;
std::uint8_t red_levels[16], green_levels[16], blue_levels[16];

namespace {

struct Option {
    char key;
    void (*settings)();
    void (*view)();
};

constexpr Option option_table[] = {
    {'5',
     [] {
         row_bytes = screen_image::screen5.row_bytes;
         gap_bytes = screen_image::screen5.gap_bytes;
     },
     view_16colour},
    {'7',
     [] {
         row_bytes = screen_image::screen7.row_bytes;
         gap_bytes = screen_image::screen7.gap_bytes;
     },
     view_16colour},
    {'8', [] {}, view_grey8},
    {'9', [] { thin_mode = 0; }, view_256colour},
    {'0', [] { thin_mode = 1; }, view_256colour},
    {'1', [] { thin_mode = 2; }, view_256colour},
};

}  // namespace

void main_routine(int argc, char** argv) {
    if (argc < 2) show_usage();

    image_file = dos::open_file(argv[1], dos::Mode::read);
    if (!image_file) {
        dos::write_text(dos::Stream::err, kalve_texts::not_found);
        dos::exit(exit_status);
    }

    if (argc < 3 || argv[2][0] != '-') show_usage();
    for (const Option& option : option_table) {
        if (argv[2][1] == option.key) {
            option.settings();
            option.view();
        }
    }
    show_usage();  // also "-" alone, whose second character is the end of the string
}

void show_usage() {
    for (const char* line : kalve_texts::usage) dos::write_text(dos::Stream::out, line);
    dos::exit(exit_status);
}

void read_image_byte() {
    byte_read = static_cast<std::uint8_t>(dos::getc(image_file));
    if (dos::feof(image_file) || dos::ferror(image_file)) end_view();
}

void begin_view() {
    for (int i = 0; i < screen_image::header_bytes; ++i) read_image_byte();
    set_video_mode(pc::video_mode::planar_640x480x16);
    for (std::uint8_t i = 0; i < 16; ++i) set_palette_register(i, i);
}

void end_view() {
    const bool read_failed = dos::ferror(image_file);  // not the end of the file: said at the prompt
    dos::close_file(image_file);
    dos::read_key();
    set_video_mode(pc::video_mode::text_80x25);
    if (read_failed) dos::write_text(dos::Stream::err, kalve_texts::read_failed);
    dos::exit(exit_status);
}

}  // namespace kalve

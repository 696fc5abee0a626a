// kalve: shows an MSX2 screen image file on the VGA, waits for a key,
// returns to text mode.
#include "viewer/kalve.h"

#include "format/screen_image.h"
#include "platform/dos.h"
#include "platform/hardware.h"
#include "viewer/texts.h"

namespace kalve {

dos::File* image_file = nullptr;
// These start as SCREEN 5's; the chosen view's settings replace them before it draws.
std::uint16_t row_bytes = screen_image::screen5.row_bytes;
std::uint16_t gap_bytes = screen_image::screen5.gap_bytes;
std::uint8_t thin_mode = 0;
std::uint16_t row = 0, column = 0, entry = 0;
std::uint8_t byte_read = 0;
std::uint8_t red_levels[16], green_levels[16], blue_levels[16];

// The file is opened before the option is looked at, so a missing file is reported even when the
// option is wrong too.
void main_routine(int argc, char** argv) {
    if (argc < 2) show_usage();

    image_file = dos::open_file(argv[1], dos::Mode::read);
    if (!image_file) {
        dos::write_text(dos::Stream::err, kalve_texts::not_found);
        dos::exit(exit_status);
    }

    if (argc < 3 || argv[2][0] != '-') show_usage();
    for (int i = 0; i < view_count; ++i) {
        const View& view = views[i];
        if (argv[2][1] != view.key) continue;
        row_bytes = view.layout.row_bytes;
        gap_bytes = view.layout.gap_bytes;
        thin_mode = view.thinning;
        // The views finish through end_view, which exits, so the loop goes on only past keys that
        // don't match.
        view.draw();
    }
    show_usage();  // also "-" alone, whose second character is the end of the string
}

void show_usage() {
    for (const char* line : kalve_texts::usage) dos::write_text(dos::Stream::out, line);
    for (int i = 0; i < view_count; ++i) {
        dos::write_text(dos::Stream::out, i == 0 ? kalve_texts::option_lead : kalve_texts::option_indent);
        dos::write_text(dos::Stream::out, views[i].usage);
    }
    dos::exit(exit_status);
}

// The end is told by the stream's flags, not by the value, because 0xFF is also a valid pixel
// byte. It returns only with a fresh byte, so callers use byte_read unchecked.
void read_image_byte() {
    byte_read = static_cast<std::uint8_t>(dos::getc(image_file));
    if (dos::feof(image_file) || dos::ferror(image_file)) end_view();
}

void begin_view() {
    // The header is skipped without a check, and before the mode set: a file shorter than it ends
    // while still in text mode.
    for (int i = 0; i < screen_image::header_bytes; ++i) read_image_byte();
    set_video_mode(pc::video_mode::planar_640x480x16);
    // Pixel value n must select DAC entry n, where the views put their colours; the BIOS default
    // sends some values elsewhere.
    for (std::uint8_t i = 0; i < 16; ++i) set_palette_register(i, i);
}

void end_view() {
    // Taken before the close, after which the stream can't be asked; the message waits for text
    // mode, as the mode set clears the screen.
    const bool read_failed = dos::ferror(image_file);  // not the end of the file: said at the prompt
    dos::close_file(image_file);
    dos::read_key();
    set_video_mode(pc::video_mode::text_80x25);
    if (read_failed) dos::write_text(dos::Stream::err, kalve_texts::read_failed);
    dos::exit(exit_status);
}

}  // namespace kalve

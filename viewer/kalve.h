// The viewer's shared state and routines. The state lives at file scope, as
// the views share it: the open file, the layout settings, the counters and
// the byte just read.
#pragma once

#include <cstdint>

#include "format/screen_image.h"
#include "platform/dos.h"

namespace kalve {

extern dos::File* image_file;
extern std::uint16_t row_bytes;  // sixteen-colour views
extern std::uint16_t gap_bytes;
extern std::uint8_t thin_mode;  // view_256colour's: a Thinning
extern std::uint16_t row, column, entry;
extern std::uint8_t byte_read;
extern std::uint8_t red_levels[16], green_levels[16], blue_levels[16];

inline constexpr int exit_status = 0;  // every path, failures included

// What view_256colour drops to fit 212 rows into 200 lines.
enum Thinning : std::uint8_t { thin_rows_and_columns = 0, thin_rows = 1, thin_nothing = 2 };

// A view: the character after the '-' of its option, its drawing and the drawing's settings (the
// layout of the kind it shows, what it thins), and its line of the usage text after the indent.
struct View {
    char key;
    void (*draw)();
    const screen_image::Layout& layout;
    std::uint8_t thinning;
    const char* usage;  // Shift-JIS, with its "\n"
};

// The views in the order the usage text lists them: made by the build from catalogue.json.
extern const View views[];
extern const int view_count;

[[noreturn]] void main_routine(int argc, char** argv);
[[noreturn]] void show_usage();
void begin_view();
[[noreturn]] void end_view();

// The next byte of image_file into byte_read; at the end of the file or on
// a read error the view is over.
void read_image_byte();

[[noreturn]] void view_16colour();
[[noreturn]] void view_grey8();
[[noreturn]] void view_256colour();

// Display routines.
void set_video_mode(std::uint8_t mode);
void set_palette_register(std::uint8_t index, std::uint8_t value);
void set_dac_entry(std::uint16_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// plot_pixel: viewer/plot_pixel.h

}  // namespace kalve

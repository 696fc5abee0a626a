// The viewer's shared state and routines. The state lives at file scope, as
// the views share it: the open file, the layout settings, the counters and
// the byte just read.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace kalve {

extern dos::File* image_file;
extern std::uint16_t row_bytes;  // sixteen-colour views
extern std::uint16_t gap_bytes;
extern std::uint8_t thin_mode;  // view_256colour: 0 rows and columns, 1 rows only, 2 nothing dropped
extern std::uint16_t row, column, entry;
extern std::uint8_t byte_read;
extern std::uint8_t red_levels[16], green_levels[16], blue_levels[16];

inline constexpr int exit_status = 0;  // every path, failures included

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

// SCREEN 5 and SCREEN 7 on the 640x480 sixteen-colour screen, in the
// picture's own colours.
#include "format/screen_image.h"
#include "viewer/kalve.h"
#include "viewer/plot_pixel.h"

namespace kalve {

namespace {
// The DAC takes six bits a colour, and 7 * 9 = 63 is its maximum.
constexpr std::uint8_t level_to_dac = 9;  // levels 0-7 to 0-63
}

// The palette follows the pixels in the file, so the picture is first plotted in the mode's
// default colours and recoloured as the DAC entries are set. A file that ends early keeps the
// defaults for the entries not reached.
void view_16colour() {
    begin_view();

    for (row = 0; row < screen_image::pixel_rows; ++row) {
        for (column = 0; column < row_bytes; ++column) {
            read_image_byte();
            // Each byte holds two pixels: column 5 gives x 10 and 11.
            plot_pixel(screen_image::left_pixel(byte_read), static_cast<std::uint16_t>(2 * column), row);
            plot_pixel(screen_image::right_pixel(byte_read), static_cast<std::uint16_t>(2 * column + 1), row);
        }
    }

    for (column = 0; column < gap_bytes; ++column) read_image_byte();

    for (entry = 0; entry < screen_image::palette_entries; ++entry) {
        read_image_byte();
        // Red and blue are taken out now, since the next read overwrites byte_read with the green
        // byte.
        red_levels[entry] = screen_image::palette_red(byte_read);
        blue_levels[entry] = screen_image::palette_blue(byte_read);
        read_image_byte();
        green_levels[entry] = screen_image::palette_green(byte_read);
        set_dac_entry(entry, static_cast<std::uint8_t>(red_levels[entry] * level_to_dac),
                      static_cast<std::uint8_t>(green_levels[entry] * level_to_dac),
                      static_cast<std::uint8_t>(blue_levels[entry] * level_to_dac));
    }

    end_view();
}

}  // namespace kalve

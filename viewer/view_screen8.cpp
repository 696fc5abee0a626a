// SCREEN 8 in eight grey levels on the 640x480 screen, or in its own 256
// colours on the 320x200 screen with 212 rows fitted into 200 lines.
#include "format/screen_image.h"
#include "platform/pc.h"
#include "viewer/kalve.h"
#include "viewer/plot_pixel.h"

namespace kalve {

namespace {

constexpr std::uint8_t level_to_dac = 9;        // 3-bit levels to 0-63
// Blue has only two bits, so 3 * 21 reaches the same 63 as 7 * 9.
constexpr std::uint8_t blue_level_to_dac = 21;  // 2-bit levels to 0-63
constexpr std::uint16_t screen8_columns = 256;
constexpr std::uint16_t rows_with_keep_all = 200;
// Of 212 rows 13 go (0, 17 ... 204), leaving 199; of 256 columns 16 go (0 ... 255), leaving 240.
constexpr std::uint16_t thinning_period = 17;  // every row and column whose index is a multiple is dropped

}  // namespace

void view_grey8() {
    begin_view();

    for (entry = 0; entry < 16; ++entry) {
        // A pixel is the byte's top four bits: three of green and the high one of red. The shift
        // drops the red bit, so entries come in equal pairs: byte 0xB7 gives entry 11, level 5,
        // grey 45.
        const auto grey = static_cast<std::uint8_t>((entry >> 1) * level_to_dac);
        set_dac_entry(entry, grey, grey, grey);
    }

    for (row = 0; row < screen_image::pixel_rows; ++row) {
        for (column = 0; column < screen8_columns; ++column) {
            read_image_byte();
            plot_pixel(static_cast<std::uint8_t>(byte_read >> 4), column, row);
        }
    }

    end_view();
}

void view_256colour() {
    begin_view();
    // Replaces the planar mode set by begin_view, which has already skipped the header. The DAC is
    // loaded after this, as a mode set loads its own colours.
    set_video_mode(pc::video_mode::chained_320x200x256);

    // With entry n holding the colour that byte n encodes, file bytes go to display memory
    // unchanged.
    for (entry = 0; entry < 256; ++entry) {
        const screen_image::Screen8Levels l = screen_image::decode_screen8(static_cast<std::uint8_t>(entry));
        set_dac_entry(entry, static_cast<std::uint8_t>(l.red * level_to_dac),
                      static_cast<std::uint8_t>(l.green * level_to_dac),
                      static_cast<std::uint8_t>(l.blue * blue_level_to_dac));
    }

    std::uint16_t write_offset = 0;
    if (thin_mode == thin_nothing) {
        // The last 12 rows are neither read nor shown.
        for (row = 0; row < rows_with_keep_all; ++row) {
            for (column = 0; column < screen8_columns; ++column) {
                read_image_byte();
                pc::write_display(write_offset++, byte_read);
            }
            write_offset = static_cast<std::uint16_t>(write_offset + 64);
        }
    } else {
        // Completes a line of 320: 240 columns kept plus 80, or 256 plus 64.
        const std::uint16_t advance = thin_mode == thin_rows_and_columns ? 80 : 64;
        for (row = 0; row < screen_image::pixel_rows; ++row) {
            if (row % thinning_period == 0) {
                // A dropped row must still be read, to bring the file to the next one.
                for (column = 0; column < screen8_columns; ++column) read_image_byte();
                continue;
            }
            for (column = 0; column < screen8_columns; ++column) {
                read_image_byte();
                // Skipped after the read and without moving write_offset, so the kept columns
                // close up.
                if (thin_mode == thin_rows_and_columns && column % thinning_period == 0) continue;
                pc::write_display(write_offset++, byte_read);
            }
            write_offset = static_cast<std::uint16_t>(write_offset + advance);
        }
    }

    end_view();
}

}  // namespace kalve

/*
 * Pins the layout constants of the screen image formats and the bit positions their decoders read,
 * using sample bytes whose fields differ so that a swapped field or a wrong shift shows up.
 */
#include <gtest/gtest.h>

#include "format/screen_image.h"

namespace {

using namespace screen_image;

TEST(ScreenImage, offsets_and_byte_counts) {
    // In both formats the palette is the last 32 bytes of the file, 16 entries of two bytes: 30343
    // + 32 = 30375 and 64135 + 32 = 64167.
    EXPECT_EQ(screen5.palette_offset(), 30343u);
    EXPECT_EQ(screen7.palette_offset(), 64135u);
    EXPECT_EQ(screen5_file_bytes, 30375u);
    EXPECT_EQ(screen7_file_bytes, 64167u);
    EXPECT_EQ(screen8_file_bytes, 54279u);
}

TEST(ScreenImage, sixteen_colour_byte) {
    EXPECT_EQ(left_pixel(0x3C), 3);
    EXPECT_EQ(right_pixel(0x3C), 12);
    EXPECT_EQ(left_pixel(0xA5), 10);
    EXPECT_EQ(right_pixel(0xA5), 5);
}

TEST(ScreenImage, palette_entries) {
    struct Case {
        std::uint8_t first, second;
        PaletteLevels levels;  // red, green, blue
    };
    // The first byte holds red in its high half and blue in its low half, and the second holds
    // green: 52h, 03h gives 5, 3, 2. Only three bits of each half count, so 88h, F8h is black.
    for (const Case& c : {Case{0x77, 0x07, {7, 7, 7}}, Case{0xFF, 0xFF, {7, 7, 7}}, Case{0x70, 0x00, {7, 0, 0}},
                          Case{0x07, 0x00, {0, 0, 7}}, Case{0x00, 0x07, {0, 7, 0}}, Case{0x52, 0x03, {5, 3, 2}},
                          Case{0x88, 0xF8, {0, 0, 0}}})
        EXPECT_EQ(decode_palette_entry(c.first, c.second), c.levels) << int{c.first} << " " << int{c.second};
}

TEST(ScreenImage, screen8_bytes) {
    struct Case {
        std::uint8_t byte;
        Screen8Levels levels;  // green, red, blue
    };
    // The bits are split three, three and two: 49h is 010 010 01, giving 2, 2, 1.
    for (const Case& c : {Case{0xE0, {7, 0, 0}}, Case{0x1C, {0, 7, 0}}, Case{0x03, {0, 0, 3}}, Case{0xFF, {7, 7, 3}},
                          Case{0x49, {2, 2, 1}}})
        EXPECT_EQ(decode_screen8(c.byte), c.levels) << int{c.byte};
}

}  // namespace

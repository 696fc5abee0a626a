// Writes a test-card screen image file: SCREEN 5 (with its palette table),
// SCREEN 7 or SCREEN 8, optionally cut short or padded to a given length.
//
//   make_testcard 5|7|8 FILE [LENGTH]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/screen_image.h"

namespace {

// Sixteen well-separated colours as MSX levels (red, green, blue).
constexpr std::uint8_t card_palette[16][3] = {
    {0, 0, 0}, {1, 1, 1}, {1, 6, 1}, {3, 7, 3}, {1, 1, 7}, {2, 3, 7}, {5, 1, 1}, {2, 6, 7},
    {7, 1, 1}, {7, 3, 3}, {6, 6, 1}, {6, 6, 4}, {1, 4, 1}, {6, 2, 5}, {5, 5, 5}, {7, 7, 7},
};

// The card is a one-pixel frame in colour 15 around sixteen vertical bars, with a checker over the
// bars in the rows below 160. Both patterns end in % 16, so the result fits the four bits that the
// caller packs it into.
std::uint8_t sixteen_colour_pixel(int x, int y, int width) {
    if (x == 0 || y == 0 || x == width - 1 || y == screen_image::pixel_rows - 1) return 15;
    // Only cells of 8x8 whose column and row numbers have an even sum are drawn here; the others
    // fall through to the bars. At x 16, y 176 the cell is 2, 22, so the colour is 2.
    if ((x / 8 + y / 8) % 2 == 0 && y > 160) return static_cast<std::uint8_t>((x / 8) % 16);
    // Each 53 rows the bars move on by one colour: with a width of 256, x 240 and y 60 give 15 +
    // 1, which wraps to 0.
    return static_cast<std::uint8_t>((x * 16 / width + y / 53) % 16);
}

std::uint8_t screen8_pixel(int x, int y) {
    // Green and red run 0-7 and blue 0-3, so the three fields fill the byte without overlap. At x
    // 100, y 106 they are 4, 3 and 1: 0x8D.
    const int green = y * 8 / screen_image::pixel_rows, red = x * 8 / 256, blue = (x + y) / 8 % 4;
    return static_cast<std::uint8_t>(green << 5 | red << 2 | blue);
}

// Seven bytes: the 0xFE mark, then start, end and execution addresses, each low byte first. The
// end address is that of the last byte, not the one after it.
void header(std::vector<std::uint8_t>& out, std::uint16_t end_address) {
    for (std::uint8_t b : {std::uint8_t{0xFE}, std::uint8_t{0}, std::uint8_t{0}, static_cast<std::uint8_t>(end_address),
                           static_cast<std::uint8_t>(end_address >> 8), std::uint8_t{0}, std::uint8_t{0}})
        out.push_back(b);
}

std::vector<std::uint8_t> sixteen_colour_card(const screen_image::Layout& layout) {
    std::vector<std::uint8_t> out;
    const int width = layout.row_bytes * 2;
    // The palette's offset counts the header, an address does not; the last of the palette's 32
    // bytes is 31 further on.
    header(out, static_cast<std::uint16_t>(layout.palette_offset() - screen_image::header_bytes + 31));
    for (int y = 0; y < screen_image::pixel_rows; ++y)
        for (int c = 0; c < layout.row_bytes; ++c)
            out.push_back(static_cast<std::uint8_t>(sixteen_colour_pixel(2 * c, y, width) << 4 |
                                                    sixteen_colour_pixel(2 * c + 1, y, width)));
    // Zeros keep the palette at its own offset after the pixels.
    out.insert(out.end(), layout.gap_bytes, 0);
    for (const auto& c : card_palette) {
        // Red and blue share the first byte, green has the second: levels 2, 3, 7 become 0x27,
        // 0x03.
        out.push_back(static_cast<std::uint8_t>(c[0] << 4 | c[2]));
        out.push_back(c[1]);
    }
    return out;
}

std::vector<std::uint8_t> screen8_card() {
    std::vector<std::uint8_t> out;
    // 212 rows of 256 bytes are 0xD400 bytes, so the last address is 0xD3FF.
    header(out, 0xD3FF);
    for (int y = 0; y < screen_image::pixel_rows; ++y)
        for (int x = 0; x < 256; ++x) out.push_back(screen8_pixel(x, y));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // The length is tested first because strchr also finds the terminating zero, and an empty
    // argument would pass.
    if (argc < 3 || std::strlen(argv[1]) != 1 || !std::strchr("578", argv[1][0])) {
        std::fprintf(stderr, "usage: make_testcard 5|7|8 FILE [LENGTH]\n");
        return 2;
    }
    std::vector<std::uint8_t> card = argv[1][0] == '5'   ? sixteen_colour_card(screen_image::screen5)
                                     : argv[1][0] == '7' ? sixteen_colour_card(screen_image::screen7)
                                                         : screen8_card();
    // Cuts or pads with zeros; the header keeps the end address of the whole card.
    if (argc > 3) card.resize(std::strtoul(argv[3], nullptr, 10), 0);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    // The file is closed even after a short write, and the close is checked too, since buffered
    // bytes may fail only then.
    const bool ok = std::fwrite(card.data(), 1, card.size(), f) == card.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}

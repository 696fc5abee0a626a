// kalve's views, each of the catalogue's: the screen at the key wait, pixel by
// pixel, against a picture built here from the file layout and the display
// rules, for full files and files that end in every region.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "generated/catalogue.h"
#include "support.h"
#include "viewer/kalve.h"

namespace {

using test::Bytes;
using test::Screen;

// What a monitor shows for a 6-bit DAC colour.
vga::Rgb shown(int r, int g, int b) {
    // Scales 0-63 to 0-255 and rounds to the nearest: 18 gives 4590 / 63 = 72 with 54 left over,
    // so 73. The rule is written out here to stay independent of the code under test.
    auto e = [](int v) { return static_cast<std::uint8_t>(v * 255 / 63 + (v * 255 % 63 >= 32 ? 1 : 0)); };
    return {e(r), e(g), e(b)};
}

// A graphics screen of black pixels. The builders below draw over it, so whatever they leave out
// is expected black.
Screen blank(int w, int h) {
    return {true, w, h, std::vector<vga::Rgb>(static_cast<std::size_t>(w) * h, shown(0, 0, 0))};
}

Screen expected_16colour(const Bytes& file, std::size_t row_bytes, std::size_t gap_bytes) {
    // Would wrap round for a file shorter than the header. check_view returns before it builds a
    // picture for one.
    const std::size_t body = file.size() - 7;
    // Starts from the colours of the BIOS mode. Palette entries that the file does not reach keep
    // them.
    std::array<vga::Rgb, 16> colour;
    for (int v = 0; v < 16; ++v)
        colour[v] =
            shown(test::bios_mode12h_colours[v][0], test::bios_mode12h_colours[v][1], test::bios_mode12h_colours[v][2]);
    const std::size_t palette = 7 + 212 * row_bytes + gap_bytes;
    for (std::size_t n = 0; n < 16; ++n) {
        // An entry counts only with both its bytes. With 11 bytes of the table, entries 0 to 4 are
        // taken and entry 5, which needs 12, is not.
        if (file.size() < palette + 2 * n + 2) break;
        const std::uint8_t b1 = file[palette + 2 * n], b2 = file[palette + 2 * n + 1];
        // Red and blue share the first byte and green is in the second, three bits each. Times 9
        // takes 0-7 to 0-63.
        colour[n] = shown((b1 >> 4 & 7) * 9, (b2 & 7) * 9, (b1 & 7) * 9);
    }
    Screen s = blank(640, 480);
    // Colour 0 fills the whole screen, so it shows around the picture and where the pixel data
    // ends early.
    for (auto& p : s.pixels) p = colour[0];
    for (std::size_t k = 0; k < std::min(body, 212 * row_bytes); ++k) {
        // Two pixels a byte, the left one in the high half. With rows of 128 bytes, byte 130 is
        // row 1, pixels 4 and 5.
        const std::size_t y = k / row_bytes, x = 2 * (k % row_bytes);
        s.pixels[y * 640 + x] = colour[file[7 + k] >> 4];
        s.pixels[y * 640 + x + 1] = colour[file[7 + k] & 0x0F];
    }
    return s;
}

Screen expected_grey8(const Bytes& file) {
    const std::size_t body = file.size() - 7;
    Screen s = blank(640, 480);
    for (std::size_t k = 0; k < std::min<std::size_t>(body, 212 * 256); ++k) {
        // Only the top three bits, the green level, decide the grey: E0h is white and 1Fh black.
        const int green = file[7 + k] >> 5;
        s.pixels[(k / 256) * 640 + k % 256] = shown(green * 9, green * 9, green * 9);
    }
    return s;
}

Screen expected_256colour(const Bytes& file, std::string_view thins) {
    const bool rows = thins != "nothing", columns_too = thins == "rows and columns";
    const std::size_t body = file.size() - 7;
    Screen s = blank(320, 200);
    // The picture has 212 rows of 256 pixels and the screen 200 of 320. Thinning drops 13 rows
    // and, where asked, 16 columns. Without it the rows from 200 on fall off the bottom.
    const int lines = rows ? 199 : 200, columns = columns_too ? 240 : 256;
    for (int n = 0; n < lines; ++n) {
        const int row = rows ? n + n / 16 + 1 : n;
        for (int c = 0; c < columns; ++c) {
            const int column = columns_too ? c + c / 16 + 1 : c;
            const std::size_t k = static_cast<std::size_t>(row) * 256 + column;
            if (k >= body) continue;
            const std::uint8_t b = file[7 + k];
            // Green is in bits 7-5, red in 4-2 and blue in 1-0. Blue has four levels, hence times
            // 21. So 1Fh is full red and blue, magenta.
            s.pixels[static_cast<std::size_t>(n) * 320 + c] = shown((b >> 2 & 7) * 9, (b >> 5) * 9, (b & 3) * 21);
        }
    }
    return s;
}

const catalogue::View& view(std::string_view option) {
    for (const catalogue::View& v : catalogue::views)
        if (v.option == option) return v;
    // A mistyped option fails the test through the exception.
    throw std::invalid_argument("no such view");
}

Screen expected_screen(const Bytes& file, const catalogue::View& v) {
    if (v.drawing == "view_16colour") return expected_16colour(file, v.kind.layout.row_bytes, v.kind.layout.gap_bytes);
    if (v.drawing == "view_grey8") return expected_grey8(file);
    if (v.drawing == "view_256colour") return expected_256colour(file, v.thins);
    // A drawing added to the catalogue without a builder here fails and does not pass unnoticed.
    ADD_FAILURE() << v.option << ": no expected picture for its drawing, " << v.drawing << ": add one here";
    return {};
}

// A length beyond the end gives the whole file.
Bytes cut(const Bytes& b, std::size_t length) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(length, b.size())));
}

// Runs the program in this process and checks that it leaves the machine as it should, then the
// picture. The file has no extension, so nothing but the option names the view.
void check_view(const Bytes& file, const catalogue::View& v, const std::string& name) {
    test::TempDir dir;
    const std::string path = dir.write("picture", file);
    const test::InProcessRun r = test::run_program(kalve::main_routine, {"kalve", path, v.option});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(r.mode_after, 0x03) << name;
    EXPECT_FALSE(r.graphics_after) << name;
    EXPECT_EQ(r.files_left_open, 0u) << name;
    EXPECT_TRUE(r.interrupts_enabled) << name;
    // The screen of this one wait is used below, so a wrong count ends the check. It leaves only
    // this function, and the caller's loop goes on to its next case.
    ASSERT_EQ(r.key_waits.size(), 1u) << name;
    if (file.size() < 7) {
        EXPECT_FALSE(r.key_waits[0].graphics) << name << ": a short header never sets a graphics mode";
        return;
    }
    ASSERT_TRUE(r.key_waits[0].graphics) << name;
    EXPECT_TRUE(test::same_picture(expected_screen(file, v), r.key_waits[0], name));
}

struct Cut {
    const char* region;
    std::size_t length;
};

TEST(Viewer, sixteen_colour_views_end_in_every_region) {
    for (const catalogue::View& v : catalogue::views) {
        if (v.drawing != "view_16colour") continue;
        const std::size_t row_bytes = v.kind.layout.row_bytes, gap = v.kind.layout.gap_bytes;
        // Both are offsets in the file, header included. For -5 they are 7 + 212 * 128 = 27143
        // and, after the gap, 30343.
        const std::size_t pixels = 7 + 212 * row_bytes, palette = pixels + gap;
        // The header is noise too, as the expected picture uses only what follows it. The
        // character after the dash seeds the noise, and the 50 bytes past the table must change
        // nothing.
        const Bytes full = test::noise(palette + 32 + 50, static_cast<std::uint8_t>(v.option[1]));
        for (const Cut& c :
             {Cut{"empty", 0}, Cut{"header", 3}, Cut{"header less one", 6}, Cut{"header only", 7},
              Cut{"pixel area mid-row", 7 + 50 * row_bytes + row_bytes / 2 + 1},
              Cut{"last pixel byte missing", pixels - 1}, Cut{"gap", pixels + gap / 2},
              Cut{"first byte of entry 5", palette + 11}, Cut{"entry 0 only", palette + 2},
              Cut{"just before the last byte", palette + 31}, Cut{"exact", palette + 32}, Cut{"longer", palette + 82}})
            check_view(cut(full, c.length), v, std::string(v.option) + " " + c.region);
    }
}

TEST(Viewer, screen8_views_end_in_every_region) {
    // A whole file is 7 + 212 * 256 = 54279 bytes. The 300 more are for the longer case.
    const Bytes full = test::noise(54279 + 300, 88);
    const std::size_t row = 256;
    for (const catalogue::View& v : catalogue::views) {
        if (v.kind.screen != 8) continue;
        // Rows 17 and 204 are among those the thinned views leave out, so these files end inside a
        // row that such a view never shows. Row 199 is the last one an unthinned 200-line view can
        // show.
        for (const Cut& c : {Cut{"header", 5}, Cut{"header only", 7}, Cut{"first row", 7 + 17},
                             Cut{"dropped row 17", 7 + 17 * row + 9}, Cut{"mid-row", 7 + 100 * row + 77},
                             Cut{"row 199 done", 7 + 200 * row}, Cut{"dropped row 204", 7 + 204 * row + 100},
                             Cut{"row 211", 7 + 211 * row + 3}, Cut{"last byte missing", 54278}, Cut{"exact", 54279},
                             Cut{"longer", 54279 + 300}})
            check_view(cut(full, c.length), v, std::string(v.option) + " " + c.region);
    }
}

TEST(Viewer, palette_and_colour_examples) {
    Bytes file(30375, 0x00);
    file[7 + 3 * 128] = 0xA5;  // pixel (0, 3) = 10, (1, 3) = 5
    file[30343 + 20] = 0x77;   // entry 10 white
    file[30343 + 21] = 0x07;
    file[30343 + 10] = 0x88;  // entry 5: only ignored bits, black
    file[30343 + 11] = 0xF8;
    file[30343 + 0] = 0x40;  // entry 0 not black: the whole rest of the screen shows it
    check_view(file, view("-5"), "-5 examples");
    test::TempDir dir;
    const auto r = test::run_program(kalve::main_routine, {"kalve", dir.write("p", file), "-5"});
    // The points are also checked against plain values, so an error shared by the program and the
    // builder above would still show.
    EXPECT_EQ(r.key_waits.at(0).at(0, 3), shown(63, 63, 63));
    EXPECT_EQ(r.key_waits.at(0).at(1, 3), shown(0, 0, 0));
    // The first byte of entry 0 is 40h: red 4, and 4 * 9 = 36.
    EXPECT_EQ(r.key_waits.at(0).at(639, 479), shown(36, 0, 0));

    Bytes s8(54279, 0x00);
    const std::uint8_t bytes[] = {0x00, 0xFF, 0x1F, 0xE0, 0x0D, 0x1A};
    for (std::size_t i = 0; i < 6; ++i) s8[7 + 256 + 1 + i] = bytes[i];  // row 1, from column 1: screen (0, 0) on
    for (const char* option : {"-8", "-9"}) check_view(s8, view(option), std::string(option) + " examples");
    const auto grey = test::run_program(kalve::main_routine, {"kalve", dir.write("s8", s8), "-8"}).key_waits.at(0);
    EXPECT_EQ(grey.at(2, 1), shown(63, 63, 63));
    EXPECT_EQ(grey.at(3, 1), shown(0, 0, 0));
    EXPECT_EQ(grey.at(4, 1), shown(63, 63, 63));
    const auto colour =
        test::run_program(kalve::main_routine, {"kalve", dir.path("s8").string(), "-9"}).key_waits.at(0);
    // This view drops row 0 and column 0, so the byte at row 1, column 2 is at (1, 0) here, where
    // the grey view has it at (2, 1).
    EXPECT_EQ(colour.at(1, 0), shown(63, 63, 63));
    EXPECT_EQ(colour.at(2, 0), shown(63, 0, 63));
    EXPECT_EQ(colour.at(3, 0), shown(0, 63, 0));
}

// Each view draws the picture in the catalogue's rectangle and nowhere else: a whole file of white
// pixels shows white there and black around it (colour 0, black in the palette table).
TEST(Viewer, draws_in_the_catalogue_rectangle) {
    for (const catalogue::View& v : catalogue::views) {
        Bytes file(v.kind.file_bytes, 0xFF);
        // Entry 0 must be made black, or the FFh bytes would make it white and the border with it.
        // The pixels use entry 15, which stays white.
        if (v.kind.layout.gap_bytes)
            file[v.kind.layout.palette_offset()] = file[v.kind.layout.palette_offset() + 1] = 0;
        test::TempDir dir;
        const auto r = test::run_program(kalve::main_routine, {"kalve", dir.write("white", file), v.option});
        ASSERT_EQ(r.key_waits.size(), 1u) << v.option;
        const Screen& s = r.key_waits[0];
        // The box starts inside out, so the first white pixel sets all four sides. If none is
        // found the comparisons below fail.
        int left = s.width, top = s.height, right = -1, bottom = -1;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                if (s.at(x, y) == shown(0, 0, 0)) continue;
                EXPECT_EQ(s.at(x, y), shown(63, 63, 63)) << v.option << " at " << x << "," << y;
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
                bottom = std::max(bottom, y);
            }
        }
        EXPECT_EQ(left, v.drawn.x) << v.option;
        EXPECT_EQ(top, v.drawn.y) << v.option;
        EXPECT_EQ(right + 1 - left, v.drawn.width) << v.option;
        EXPECT_EQ(bottom + 1 - top, v.drawn.height) << v.option;
    }
}

// Every view on every sample of its kind (the kind its extension names, in any case): a view with no
// sample of its kind, or with no expected picture above, fails here.
TEST(Viewer, real_sample_files) {
    // Counts pairs of view and sample, so one sample counts once for each view of its kind. The
    // name hides the colour function shown inside this test.
    int shown = 0;
    for (const catalogue::View& v : catalogue::views) {
        const std::vector<std::filesystem::path> samples = test::samples_of(v.kind.extension);
        EXPECT_FALSE(samples.empty()) << v.option << ": no sample of its kind, " << v.kind.extension;
        for (const std::filesystem::path& path : samples) {
            const Bytes file = test::read_file(path);
            // An empty file would take the short-header way through check_view and pass without a
            // picture being compared.
            ASSERT_FALSE(file.empty()) << path;
            check_view(file, v, path.filename().string() + " " + v.option);
            ++shown;
        }
    }
    EXPECT_GE(shown, 10) << "the bundled samples";
}

}  // namespace

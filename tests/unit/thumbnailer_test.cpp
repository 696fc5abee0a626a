// The thumbnailer: the drawn part of a screen scaled by area as a monitor shows
// it, and the program's answers for files that give no thumbnail.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/host/thumbnailer/thumbnail.h"
#include "support.h"

namespace {

using test::Bytes;

// One row of the scaling table: the size of the screen mode, the size of the part drawn in it, the
// side of the square to fit, and the width and height expected back.
struct ScaleCase {
    const char* name;
    int screen_width, screen_height, width, height, size;
    int thumbnail_width, thumbnail_height;
};

// A checker board of black and white pixels.
host::Picture checkered(int width, int height) {
    // Pixels are pushed row by row, so pixel 0 is black and pixel 1 white, which the unscaled case
    // below counts on.
    host::Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back((x + y) % 2 ? vga::Rgb{255, 255, 255} : vga::Rgb{0, 0, 0});
    return p;
}

TEST(Thumbnail, fits_the_square_as_the_monitor_shows_the_screen) {
    for (const ScaleCase& c : {
             // The expected sizes follow from the shape on a 4:3 monitor. In the 320x200 case 240
             // x 2 = 480 wide and 199 x 2.4 = 477.6 high shrink by 128 / 480 to 128 x 127.36, so
             // 127.
             ScaleCase{"SCREEN 5 on 640x480, halved", 640, 480, 256, 212, 128, 128, 106},
             ScaleCase{"SCREEN 7 on 640x480, a quarter", 640, 480, 512, 212, 128, 128, 53},
             ScaleCase{"320x200 pixels are 2 wide and 2.4 high", 320, 200, 240, 199, 128, 128, 127},
             ScaleCase{"never larger than the monitor shows it", 640, 480, 256, 212, 1024, 256, 212},
             ScaleCase{"a size of 1", 640, 480, 256, 212, 1, 1, 1},
         }) {
        const host::Picture t = host::thumbnail(checkered(c.width, c.height), c.screen_width, c.screen_height, c.size);
        EXPECT_EQ(t.width, c.thumbnail_width) << c.name;
        EXPECT_EQ(t.height, c.thumbnail_height) << c.name;
        // Stops here on a wrong count, because the checks below index into the pixels.
        ASSERT_EQ(t.pixels.size(), static_cast<std::size_t>(t.width) * t.height) << c.name;
        if (t.width == c.width) {  // not scaled: the picture itself
            EXPECT_EQ(t.pixels[0], (vga::Rgb{0, 0, 0})) << c.name;
            EXPECT_EQ(t.pixels[1], (vga::Rgb{255, 255, 255})) << c.name;
        } else if (c.width % t.width == 0 && c.height % t.height == 0) {  // whole boxes of the checker board
            // Halving takes boxes of 2 x 2 and a quarter boxes of 4 x 4, each half black and half
            // white. The mean of 127.5 must round up to 128. At size 1 the whole picture is one
            // box.
            for (const vga::Rgb p : t.pixels) EXPECT_EQ(p, (vga::Rgb{128, 128, 128})) << c.name;
        }
    }
}

// The largest picture, of one level: every mean is that level exactly, whatever the parts.
TEST(Thumbnail, a_flat_picture_keeps_its_level) {
    // Both ends of the range and the levels around the middle, where a mean that is one off in
    // rounding would show.
    for (const int level : {0, 1, 127, 128, 254, 255}) {
        const auto v = static_cast<std::uint8_t>(level);
        const host::Picture flat{640, 480, std::vector<vga::Rgb>(640 * 480, vga::Rgb{v, v, v})};
        // The height is 480 x 97 / 640 = 72.75, rounded to 73. A box is about 6.6 pixels each way,
        // so its edges cut through pixels.
        const host::Picture t = host::thumbnail(flat, 640, 480, 97);  // 97 x 73: parts of every kind
        ASSERT_EQ(t.width, 97);
        for (const vga::Rgb p : t.pixels) ASSERT_EQ(p, (vga::Rgb{v, v, v})) << level;
    }
}

TEST(Thumbnail, part_pixels_count_by_their_part) {
    // Three pixels in two: each takes one and a half, the middle one shared.
    const host::Picture t = host::thumbnail({3, 1, {{0, 0, 0}, {255, 30, 0}, {90, 0, 0}}}, 640, 480, 2);
    ASSERT_EQ(t.width, 2);
    ASSERT_EQ(t.height, 1);
    // Green halves in the same way: 30 / 2 = 15, and 15 / 1.5 = 10 on both sides. All these means
    // are whole, so rounding plays no part.
    EXPECT_EQ(t.pixels[0], (vga::Rgb{85, 10, 0}));   // (0 + 255 / 2) / 1.5
    EXPECT_EQ(t.pixels[1], (vga::Rgb{145, 10, 0}));  // (255 / 2 + 90) / 1.5
}

// Reads just the header of a PNG. A file that is missing or no PNG gives 0 x 0, which fails the
// caller's comparison.
std::pair<int, int> png_size(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {0, 0};
    // The pixels are never read, so the reader's state has to be released by hand. The width and
    // height stay in the structure.
    png_image_free(&image);
    return {static_cast<int>(image.width), static_cast<int>(image.height)};
}

// A whole SCREEN 5 file: its header says 30368 bytes follow, and they do.
Bytes screen5_file(std::size_t length = 30375) {
    Bytes file = test::noise(30375, 5);
    // The end address is stored low byte first: 769Fh = 30367. Counted from 0 that makes 30368
    // bytes, and the 7 of the header bring the file to 30375.
    const std::uint8_t header[] = {0xFE, 0x00, 0x00, 0x9F, 0x76, 0x00, 0x00};
    std::copy(std::begin(header), std::end(header), file.begin());
    // Cut after the header is in place, so a shortened file still claims its full length.
    file.resize(length);
    return file;
}

TEST(Thumbnailer, a_whole_file_gives_its_thumbnail_and_others_none_at_once) {
    test::TempDir dir;
    const std::string program = test::built("kalve-thumbnailer"), output = dir.path("out.png").string();
    const std::string whole = dir.write("WHOLE.sc5", screen5_file());
    test::ExecResult r = test::run_executable(program, {"128", whole, output});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(png_size(output), std::make_pair(128, 106));

    // Nobody writes to this FIFO, so a program that opened it to read would hang. The time limit
    // below catches that.
    mkfifo(dir.path("PIPE.SC5").c_str(), 0600);
    Bytes notes(40000, 'x');
    notes[0] = 0xFE;
    notes[3] = notes[4] = 0x00;  // ends before it starts
    struct Refused {
        const char* name;
        std::vector<std::string> args;
        const char* said;
    };
    // Shared by all the refused runs: none may create it.
    const std::string other = dir.path("none.png").string();
    for (const Refused& c : {
             // The palette table runs from byte 30343 to 30375, so 30370 bytes lack its last five.
             Refused{"cut in the palette table", {"128", dir.write("CUT.SC5", screen5_file(30370)), other}, "cut"},
             Refused{"cut in the header", {"128", dir.write("HEAD.SC5", screen5_file(5)), other}, "not a screen image"},
             Refused{
                 "not a BSAVE file", {"128", dir.write("TEXT.SC5", Bytes(40000, 'x')), other}, "not a screen image"},
             Refused{"a header that ends before it starts",
                     {"128", dir.write("BAD.SC5", notes), other},
                     "not a screen image"},
             Refused{"no kind's extension", {"128", dir.write("PICTURE", screen5_file()), other}, "no kind"},
             Refused{"a FIFO", {"128", dir.path("PIPE.SC5").string(), other}, "not a regular file"},
             Refused{"a folder", {"128", dir.path("").string(), other}, "not a regular file"},
             Refused{"missing", {"128", dir.path("GONE.SC5").string(), other}, "No such file"},
             Refused{"size 0", {"0", whole, other}, "usage"},
             Refused{"size not a number", {"128px", whole, other}, "usage"},
             Refused{"no output", {"128", whole}, "usage"},
         }) {
        const auto start = std::chrono::steady_clock::now();
        r = test::run_executable(program, c.args);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(other)) << c.name;
    }

    // An output that is a screen image file, the input itself among them, is left as it is.
    for (const std::string& kept : {whole, dir.write("OTHER.SC8", screen5_file())}) {
        // Kept to compare afterwards: the refusal must come before the output is opened for
        // writing, which would empty it.
        const Bytes before = test::read_file(kept);
        r = test::run_executable(program, {"128", whole, kept});
        EXPECT_EQ(r.status, 255) << kept;
        EXPECT_NE(r.err.find("screen image file, and is left as it is"), std::string::npos) << r.err;
        EXPECT_EQ(test::read_file(kept), before) << kept;
    }
}

}  // namespace

// The PNG writer, read back by zlib and libpng: every chunk's CRC, the zlib stream's check, the
// palette (the colours up to the highest used), and the rows it holds byte for byte (each row's
// filter undone), for pictures that take each of the writer's ways: photos and noise unfiltered, flat
// pictures and gradients filtered, at each level.
#include "platform/host/core/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "support.h"

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// The file's chunks, each CRC checked; empty where the file is not a whole PNG.
std::vector<Chunk> chunks_of(const test::Bytes& file) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Chunk> chunks;
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) return {};
    for (std::size_t at = 8; at < file.size();) {
        if (file.size() - at < 12) return {};
        const std::uint32_t size = be32(&file[at]);
        if (file.size() - at - 12 < size) return {};
        const std::uint8_t* typed = &file[at + 4];
        if (crc32(0, typed, size + 4) != be32(typed + 4 + size)) return {};
        chunks.push_back({std::string(typed, typed + 4), std::vector<std::uint8_t>(typed + 4, typed + 4 + size)});
        at += 12 + size;
    }
    return chunks;
}

// The rows a PNG's data holds, each filter undone (pixel_size: the bytes of a pixel, 1 when less);
// empty when a row's filter is none of PNG's five.
std::vector<std::uint8_t> unfiltered(const std::vector<std::uint8_t>& data, std::size_t row_size,
                                     std::size_t pixel_size, std::vector<int>* types = nullptr) {
    std::vector<std::uint8_t> rows;
    for (std::size_t at = 0; at + row_size + 1 <= data.size(); at += row_size + 1) {
        const int type = data[at];
        if (types) types->push_back(type);
        const std::size_t start = rows.size();
        for (std::size_t i = 0; i < row_size; ++i) {
            const int a = i >= pixel_size ? rows[start + i - pixel_size] : 0;
            const int b = start ? rows[start - row_size + i] : 0;
            const int c = start && i >= pixel_size ? rows[start - row_size + i - pixel_size] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predicted[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            if (type > 4) return {};
            rows.push_back(static_cast<std::uint8_t>(data[at + 1 + i] + predicted[type]));
        }
    }
    return rows;
}

// The picture's data inflated, exactly `size` bytes long and with a right Adler-32, or empty.
std::vector<std::uint8_t> inflated(const std::vector<Chunk>& chunks, std::size_t size) {
    std::vector<std::uint8_t> stream;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
    std::vector<std::uint8_t> out(size + 1);
    uLongf out_size = out.size();
    uLong in_size = stream.size();
    if (uncompress2(out.data(), &out_size, stream.data(), &in_size) != Z_OK || out_size != size ||
        in_size != stream.size())
        return {};
    out.resize(size);
    return out;
}

// A picture's packed rows, each byte as `byte` makes it from its place (and the random numbers).
using ByteAt = std::function<std::uint8_t(int x, int y, std::mt19937& random)>;
std::vector<std::uint8_t> packed_rows(int width, int height, int bits, const ByteAt& byte, unsigned seed) {
    const std::size_t row_size = static_cast<std::size_t>(width) * bits / 8;
    std::vector<std::uint8_t> rows;
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (std::size_t x = 0; x < row_size; ++x) rows.push_back(byte(static_cast<int>(x), y, random));
    return rows;
}

// The palette picture's PNG, as the snapshot makes it.
test::Bytes palette_png(int width, int height, int bits, const std::array<vga::Rgb, 256>& colours,
                        const std::vector<std::uint8_t>& rows) {
    const std::size_t row_size = static_cast<std::size_t>(width) * bits / 8;
    std::vector<std::uint8_t> png;
    EXPECT_TRUE(
        host::png_palette(png, width, height, bits, colours, [&](int y) { return rows.data() + y * row_size; }));
    return test::Bytes(png.begin(), png.end());
}

struct PaletteCase {
    const char* name;
    int width, height, bits;
    ByteAt byte;  // of the packed row
};

}  // namespace

// Palette pictures of noise, runs shorter and longer than a match, runs over the end of a row, rows
// like the one above, flat pictures (4 bits, filtered or not) and gradients (8 bits, filtered),
// pictures above rows of zeros, and pictures whose highest colour is in either half of a byte.
TEST(PngFile, palette_pictures_inflate_to_their_rows) {
    std::vector<PaletteCase> cases = {
        {"noise, 8 bits", 320, 200, 8, [](int, int, std::mt19937& r) { return std::uint8_t(r()); }},
        {"noise, 4 bits", 640, 480, 4, [](int, int, std::mt19937& r) { return std::uint8_t(r()); }},
        {"one colour", 640, 480, 4, [](int, int, std::mt19937&) { return std::uint8_t{0x77}; }},
        {"bands across rows", 320, 200, 8,
         [](int x, int y, std::mt19937&) { return std::uint8_t((y * 320 + x) / 700); }},
        {"stripes down", 320, 200, 8, [](int x, int, std::mt19937&) { return std::uint8_t(x * 37 % 251); }},
        {"rows in pairs", 256, 200, 8, [](int x, int y, std::mt19937&) { return std::uint8_t((x ^ y / 2) * 29); }},
        {"short runs", 320, 200, 8, [](int x, int y, std::mt19937&) { return std::uint8_t(x / (1 + y % 5) + y); }},
        {"one pixel", 1, 1, 8, [](int, int, std::mt19937&) { return std::uint8_t{200}; }},
        {"one byte a row", 2, 300, 4, [](int, int y, std::mt19937&) { return std::uint8_t(y / 3); }},
        // Above the empty rest of the screen.
        {"a photo above zeros", 640, 480, 4,
         [](int x, int y, std::mt19937& r) {
             return std::uint8_t(y < 212 && x < 256 ? r() % 3 ? x / 9 * 17 : r() : 0);
         }},
        {"a gradient above zeros", 320, 200, 8,
         [](int x, int y, std::mt19937&) { return std::uint8_t(y < 90 ? x + y : 0); }},
        {"noise above zeros", 640, 480, 4, [](int, int y, std::mt19937& r) { return std::uint8_t(y < 100 ? r() : 0); }},
        {"all zeros", 640, 480, 4, [](int, int, std::mt19937&) { return std::uint8_t{0}; }},
        {"all zeros, 8 bits", 320, 200, 8, [](int, int, std::mt19937&) { return std::uint8_t{0}; }},
        {"the highest colour on the left", 64, 8, 4,
         [](int x, int y, std::mt19937&) { return std::uint8_t(x == 9 && y == 7 ? 0xB3 : 0x21); }},
        {"the highest colour on the right", 64, 8, 4,
         [](int x, int, std::mt19937&) { return std::uint8_t(x == 0 ? 0x0D : 0x52); }},
    };
    // And sizes of all kinds, of noise among runs that go on over a few rows.
    std::mt19937 sizes(11);
    for (int k = 0; k < 30; ++k)
        cases.push_back(
            {"sized", 2 + 2 * static_cast<int>(sizes() % 700), 1 + static_cast<int>(sizes() % 60), k % 2 ? 8 : 4,
             [](int x, int y, std::mt19937& r) { return std::uint8_t(r() % 4 == 0 ? r() : x / 5 + y / 3); }});
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::size_t row_size = static_cast<std::size_t>(c.width) * c.bits / 8;
        const std::vector<std::uint8_t> rows = packed_rows(c.width, c.height, c.bits, c.byte, 7);
        std::array<vga::Rgb, 256> colours{};
        for (int i = 0; i < 256; ++i) colours[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3)};

        const test::Bytes file = palette_png(c.width, c.height, c.bits, colours, rows);
        const std::vector<Chunk> chunks = chunks_of(file);
        ASSERT_GE(chunks.size(), 4u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        const std::vector<std::uint8_t>& ihdr = chunks.front().data;
        ASSERT_EQ(ihdr.size(), 13u);
        EXPECT_EQ(be32(&ihdr[0]), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(be32(&ihdr[4]), static_cast<std::uint32_t>(c.height));
        // bit depth; palette colours; deflate, PNG's filters, no interlace
        EXPECT_EQ(std::vector<std::uint8_t>(ihdr.begin() + 8, ihdr.end()),
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.bits), 3, 0, 0, 0}));
        EXPECT_EQ(chunks[1].type, "PLTE");
        int highest = 0;
        for (std::uint8_t b : rows) highest = std::max({highest, c.bits == 8 ? b : b >> 4, c.bits == 8 ? 0 : b & 15});
        std::vector<std::uint8_t> palette;
        for (int i = 0; i <= highest; ++i)
            palette.insert(palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
        EXPECT_EQ(chunks[1].data, palette);
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_TRUE(chunks.back().data.empty());
        EXPECT_EQ(unfiltered(inflated(chunks, rows.size() + c.height), row_size, c.bits / 8 ? c.bits / 8 : 1), rows);
    }
}

// The filters are taken where they make the file smaller: a gradient's rows and stripes down a flat
// picture filtered, noise and bands across a flat picture not.
TEST(PngFile, filters_where_they_pay) {
    struct Case {
        const char* name;
        int width, height, bits;
        ByteAt byte;
        bool filtered;
    };
    const Case cases[] = {
        {"a gradient, 8 bits", 320, 200, 8, [](int x, int y, std::mt19937&) { return std::uint8_t(x + y); }, true},
        {"noise, 8 bits", 320, 200, 8, [](int, int, std::mt19937& r) { return std::uint8_t(r()); }, false},
        {"noise, 4 bits", 640, 480, 4, [](int, int, std::mt19937& r) { return std::uint8_t(r()); }, false},
        {"bands across, 4 bits", 640, 480, 4, [](int, int y, std::mt19937&) { return std::uint8_t(y / 20 * 0x11); },
         false},
        {"stripes down, 4 bits", 640, 480, 4, [](int x, int, std::mt19937&) { return std::uint8_t(x * 7); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t row_size = static_cast<std::size_t>(c.width) * c.bits / 8;
        const std::vector<std::uint8_t> rows = packed_rows(c.width, c.height, c.bits, c.byte, 3);
        std::array<vga::Rgb, 256> colours{};
        const test::Bytes file = palette_png(c.width, c.height, c.bits, colours, rows);
        std::vector<int> types;
        EXPECT_EQ(unfiltered(inflated(chunks_of(file), rows.size() + c.height), row_size, c.bits / 8 ? c.bits / 8 : 1,
                             &types),
                  rows);
        EXPECT_EQ(std::any_of(types.begin(), types.end(), [](int t) { return t != 0; }), c.filtered);
    }
}

// The RGB picture of a screen, as the tests save one, decoded by libpng.
TEST(PngFile, rgb_picture_decodes_to_its_pixels) {
    test::Screen s;
    s.width = 97;
    s.height = 61;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.pixels.push_back({std::uint8_t(x / 8 * 40), std::uint8_t(y * 4), std::uint8_t(x == y ? 255 : 9)});
    test::TempDir dir;
    const std::string path = dir.path("rgb.png").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    ASSERT_TRUE(host::write_png(file, s.width, s.height, s.pixels));
    ASSERT_EQ(std::fclose(file), 0);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_FALSE(image.format & PNG_FORMAT_FLAG_COLORMAP);
    image.format = PNG_FORMAT_RGB;
    test::Screen decoded;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.pixels.resize(static_cast<std::size_t>(decoded.width) * decoded.height);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr)) << image.message;
    EXPECT_TRUE(test::same_picture(s, decoded, "rgb"));
}

// A write that fails is reported, and a picture the encoder cannot hold is refused.
TEST(PngFile, failures_are_reported) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_TRUE(full);
    EXPECT_FALSE(host::write_png(full, 320, 200, std::vector<vga::Rgb>(320 * 200)));
    std::fclose(full);

    std::FILE* null = std::fopen("/dev/null", "wb");
    ASSERT_TRUE(null);
    EXPECT_FALSE(host::write_png(null, 2, 2, std::vector<vga::Rgb>(3)));
    EXPECT_FALSE(host::write_png(null, 0, 2, {}));
    std::fclose(null);

    std::array<vga::Rgb, 256> colours{};
    std::vector<std::uint8_t> row(320), png;
    EXPECT_FALSE(host::png_palette(png, 320, 200, 2, colours, [&](int) { return row.data(); }));
    EXPECT_FALSE(host::png_palette(png, 0, 200, 8, colours, [&](int) { return row.data(); }));
    EXPECT_FALSE(host::png_palette(png, 5000, 200, 8, colours, [&](int) { return row.data(); }));
}

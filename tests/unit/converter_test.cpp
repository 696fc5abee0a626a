// The converters' output byte for byte, for inputs of every length that
// matters, against a model of the BMP built here from the file layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "converters/morvisk.h"
#include "converters/veldran.h"
#include "generated/catalogue.h"
#include "support.h"

namespace {

using test::Bytes;

// The 54 header bytes, as the BMP table lists them.
const std::pair<const char*, Bytes> listed_headers[] = {
    {"VELDRAN", {0x42, 0x4D, 0x76, 0x6A, 0, 0, 0, 0, 0, 0, 0x76, 0, 0, 0, 0x28, 0, 0, 0, 0x00, 0x01, 0, 0, 0xD4, 0, 0, 0, 1,
                 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"MORVISK", {0x42, 0x4D, 0x36, 0xD8, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0, 0x28, 0, 0, 0, 0x00, 0x01, 0, 0, 0xD4, 0, 0,
                 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// A missing byte reads as FFh.
std::uint8_t at(const Bytes& in, std::size_t offset) { return offset < in.size() ? in[offset] : 0xFF; }

void put32(Bytes& out, std::uint32_t v) {
    // Low byte first: 27254, which is 6A76h, becomes 76 6A 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The BMP a converter makes of the bytes present: its headers, for the kind's rows at its bits a
// pixel; a colour table of the file's own sixteen colours (a level 0-7 as level * 32) for 4 bits,
// the fixed SCREEN 8 colours for 8; the rows, bottom row first.
Bytes expected_bmp(const catalogue::Converter& c, const Bytes& in) {
    const screen_image::Layout& layout = c.kind.layout;
    // The colour table follows the 54 header bytes at four bytes an entry, so the pixels start at
    // 54 + 64 = 118 for 4 bits and at 54 + 1024 = 1078 for 8.
    const std::uint32_t colours = 1u << c.bits, table = 54 + 4 * colours;
    // With 128-byte rows at 4 bits this is 118 + 27136 = 27254; with 256-byte rows at 8 bits it is
    // 1078 + 54272 = 55350.
    const std::uint32_t size = table + 212u * layout.row_bytes;
    Bytes out = {'B', 'M'};
    put32(out, size);
    put32(out, 0);
    put32(out, table);
    put32(out, 40);
    // Bytes a row turned into pixels: 128 * 8 / 4 and 256 * 8 / 8 both give 256.
    put32(out, static_cast<std::uint32_t>(layout.row_bytes) * 8 / c.bits);
    put32(out, 212);
    // One plane and the bits a pixel, each a 16-bit field.
    out.insert(out.end(), {1, 0, static_cast<std::uint8_t>(c.bits), 0});
    for (int i = 0; i < 6; ++i) put32(out, 0);
    for (std::uint32_t n = 0; n < colours; ++n) {
        if (c.bits == 4) {
            // The first byte holds red in bits 4-6 and blue in bits 0-2, the second green in bits
            // 0-2. The BMP entry wants blue, green, red, zero.
            const std::uint8_t b1 = at(in, layout.palette_offset() + 2 * n), b2 = at(in, layout.palette_offset() + 2 * n + 1);
            out.insert(out.end(), {static_cast<std::uint8_t>((b1 & 7) * 32), static_cast<std::uint8_t>((b2 & 7) * 32),
                                   static_cast<std::uint8_t>((b1 >> 4 & 7) * 32), 0});
        } else {
            // The pixel value is its own colour: blue in bits 0-1, red in bits 2-4, green in bits
            // 5-7. Blue has only four levels and so steps by 64 instead of 32.
            out.insert(out.end(), {static_cast<std::uint8_t>((n & 3) * 64), static_cast<std::uint8_t>((n >> 5) * 32),
                                   static_cast<std::uint8_t>((n >> 2 & 7) * 32), 0});
        }
    }
    // The input has its top row first, after 7 header bytes, so the first row written is row 211.
    // Pixels beyond the input's end come out as FFh through at().
    for (std::size_t r = 0; r < 212; ++r)
        for (std::size_t i = 0; i < layout.row_bytes; ++i) out.push_back(at(in, 7 + (211 - r) * layout.row_bytes + i));
    return out;
}

struct Converted {
    test::InProcessRun run;
    Bytes output;
};

Converted convert(const platform::ProgramMain& program, const Bytes& input, std::uint8_t start_mode = pc::video_mode::text_80x25) {
    // The folder goes when this function returns, so the output is read into memory first. If the
    // program wrote none, `output` is empty.
    test::TempDir dir;
    const std::string in = dir.write("in.sc", input);
    Converted c;
    c.run = test::run_program(program, {"CONV", in, dir.path("out.bmp").string()}, start_mode);
    c.output = test::read_file(dir.path("out.bmp"));
    return c;
}

std::string first_difference(const Bytes& expected, const Bytes& actual) {
    // Unequal sizes are reported before any byte is compared, which also keeps the loop inside
    // both buffers.
    if (expected.size() != actual.size())
        return "size " + std::to_string(actual.size()) + ", expected " + std::to_string(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return "offset " + std::to_string(i) + ": " + std::to_string(actual[i]) + ", expected " +
                   std::to_string(expected[i]);
    return "";
}

std::vector<std::size_t> lengths_around(std::initializer_list<std::size_t> boundaries) {
    std::vector<std::size_t> lengths;
    for (std::size_t b : boundaries)
        for (std::size_t l = b > 0 ? b - 1 : 0; l <= b + 1; ++l) lengths.push_back(l);
    return lengths;
}

// Every converter of the catalogue, for inputs that end at every boundary of its kind's file: the
// header, inside the rows, the rows' end, the gap, each palette byte, the whole file, longer.
TEST(Converters, every_length_gives_the_bmp_of_the_bytes_present) {
    for (const catalogue::Converter& conv : catalogue::converters) {
        const screen_image::Layout& layout = conv.kind.layout;
        const std::size_t rows_end = 7 + layout.pixel_area_bytes(), file = conv.kind.file_bytes;
        // All the inputs are prefixes of this one buffer, so two lengths differ only in where the
        // file ends.
        const Bytes full = test::noise(file + 6000, static_cast<std::uint8_t>(conv.bits));
        std::vector<std::size_t> lengths =
            lengths_around({0, 4, 7, 7 + layout.row_bytes * 100u + 3, rows_end, rows_end + layout.gap_bytes / 2,
                            layout.palette_offset(), file, file + 6000});
        for (std::size_t l = layout.palette_offset(); l <= file + 1; ++l) lengths.push_back(l);  // each palette byte
        for (std::size_t length : lengths) {
            // The list holds one length past the end of `full`; min brings it back to the whole
            // buffer.
            const Bytes input(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(std::min(length, full.size())));
            const Converted c = convert(conv.routine, input);
            EXPECT_EQ(c.run.status, 0) << conv.program << " length " << length;
            // Comparing the description with an empty string makes a failure name the first wrong
            // offset instead of dumping two whole files.
            EXPECT_EQ(first_difference(expected_bmp(conv, input), c.output), "") << conv.program << " length " << length;
            EXPECT_EQ(c.run.out, "");
        }
    }
}

TEST(Converters, headers_as_the_bmp_table_lists_them) {
    for (const auto& [program, header] : listed_headers) {
        for (const catalogue::Converter& conv : catalogue::converters) {
            if (std::string_view(conv.program) != program) continue;
            // The headers do not depend on the input, so an empty file is enough to produce them.
            const Bytes out = convert(conv.routine, {}).output;
            ASSERT_GE(out.size(), 54u) << program;
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 54), header) << program;
            // The model is held to the same written-out list; otherwise it and a converter could
            // share a mistake unnoticed.
            const Bytes model = expected_bmp(conv, {});
            EXPECT_EQ(Bytes(model.begin(), model.begin() + 54), header) << program << ": the model's header";
        }
    }
}

TEST(Veldran, worked_palette_examples) {
    struct Case {
        std::uint8_t b1, b2;
        Bytes entry;
    };
    // In the first case 52h holds red 5 and blue 2 and 03h holds green 3, so the entry is 2 * 32 =
    // 40h, 3 * 32 = 60h, 5 * 32 = A0h. The FFh pair shows that bits outside the levels are
    // ignored.
    const Case cases[] = {
        {0x52, 0x03, {0x40, 0x60, 0xA0, 0x00}}, {0x77, 0x07, {0xE0, 0xE0, 0xE0, 0x00}},
        {0xFF, 0xFF, {0xE0, 0xE0, 0xE0, 0x00}}, {0x00, 0x00, {0x00, 0x00, 0x00, 0x00}},
        {0x70, 0x00, {0x00, 0x00, 0xE0, 0x00}},
    };
    for (const Case& k : cases) {
        Bytes input(30375, 0x3C);
        // The sixteen byte pairs fill the file's last 32 bytes, 30343 to 30374; all sixteen get
        // the same colour.
        for (int n = 0; n < 16; ++n) {
            input[30343 + 2 * n] = k.b1;
            input[30344 + 2 * n] = k.b2;
        }
        const Bytes out = convert(veldran::main_routine, input).output;
        ASSERT_EQ(out.size(), 27254u);
        for (int n = 0; n < 16; ++n) EXPECT_EQ(Bytes(out.begin() + 54 + 4 * n, out.begin() + 58 + 4 * n), k.entry);
        EXPECT_EQ(out[118], 0x3C);  // colour 3 on the left, 12 on the right, as in the input
    }
}

TEST(Veldran, palette_entry_missing_its_second_byte_gets_full_green) {
    // One byte short, the input ends at offset 30373, which is the first byte of entry 15. The
    // green byte then reads as FFh, whose level 7 gives 7 * 32 = E0h.
    Bytes input(30375 - 1, 0);
    input[30343 + 30] = 0x52;  // entry 15: red 5, blue 2; its second byte is cut off
    const Bytes out = convert(veldran::main_routine, input).output;
    EXPECT_EQ(Bytes(out.begin() + 54 + 60, out.begin() + 118), (Bytes{0x40, 0xE0, 0xA0, 0x00}));
}

TEST(Morvisk, colour_table_rows) {
    const Bytes out = convert(morvisk::main_routine, {}).output;
    ASSERT_EQ(out.size(), 55350u);
    // The rows try each colour alone and then together. 49h, for instance, is 010 010 01 in bits:
    // green 2, red 2 and blue 1, which all come to 40h, a grey.
    const std::pair<int, Bytes> rows[] = {
        {0x00, {0x00, 0x00, 0x00, 0x00}}, {0x01, {0x40, 0x00, 0x00, 0x00}}, {0x03, {0xC0, 0x00, 0x00, 0x00}},
        {0x04, {0x00, 0x00, 0x20, 0x00}}, {0x1C, {0x00, 0x00, 0xE0, 0x00}}, {0x49, {0x40, 0x40, 0x40, 0x00}},
        {0x92, {0x80, 0x80, 0x80, 0x00}}, {0xE0, {0x00, 0xE0, 0x00, 0x00}}, {0xFF, {0xC0, 0xE0, 0xE0, 0x00}},
    };
    for (const auto& [i, entry] : rows)
        EXPECT_EQ(Bytes(out.begin() + 54 + 4 * i, out.begin() + 58 + 4 * i), entry) << i;
    // Offset 1078 is the first byte after the 256 entries.
    EXPECT_EQ(out[1078], 0xFF);  // the missing pixels show through entry 255
}

TEST(Converters, rows_go_bottom_up_and_line_ends_pass_untouched) {
    // 7 header bytes and 212 rows of 256 make 54279, so the input ends with its last pixel.
    Bytes input(54279, 0x00);
    // The bottom row counts from 0 to 255, so it can be recognised as the first row of the output.
    for (std::size_t i = 0; i < 256; ++i) input[7 + 211 * 256 + i] = static_cast<std::uint8_t>(i);  // bottom row
    input[7] = 0x0A;
    input[8] = 0x1A;  // an end-of-file mark early on ends nothing
    input[9] = 0x0D;
    const Bytes out = convert(morvisk::main_routine, input).output;
    ASSERT_EQ(out.size(), 55350u);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(out[1078 + i], i);
    // The input's top row is the output's last 256 bytes, and its first three bytes must arrive
    // unchanged.
    EXPECT_EQ(Bytes(out.end() - 256, out.end() - 253), (Bytes{0x0A, 0x1A, 0x0D}));
}

// The display after a run: the mode the run found, bit 7 cleared, a cleared screen.
TEST(Converters, display_returns_to_the_mode_found) {
    const Bytes input = test::noise(54279, 3);
    for (const catalogue::Converter& conv : catalogue::converters) {
        const auto program = conv.routine;
        // Each pair is the mode the machine starts in and the one it must report afterwards; only
        // 83h, with bit 7 set, comes back different.
        for (const auto& [start, after] : {std::pair{0x03, 0x03}, std::pair{0x12, 0x12}, std::pair{0x83, 0x03}}) {
            const Converted c = convert(program, input, static_cast<std::uint8_t>(start));
            EXPECT_EQ(c.run.status, 0);
            EXPECT_EQ(c.run.mode_after, after) << "started in " << start;
            EXPECT_EQ(c.run.graphics_after, start == 0x12);
            EXPECT_EQ(c.run.files_left_open, 0u);
        }
    }
}

TEST(Converters, failures_never_touch_the_display) {
    test::TempDir dir;
    const std::string in = dir.write("in.sc", test::noise(100, 1));
    // The cases are a missing input, a missing output name, an output folder that does not exist,
    // an output that is the input itself, and one argument too many.
    const std::vector<std::vector<std::string>> failing = {
        {"CONV", dir.path("missing").string(), dir.path("out.bmp").string()},
        {"CONV", in},
        {"CONV", in, dir.path("no/such/folder/out.bmp").string()},
        {"CONV", in, in},
        {"CONV", in, dir.path("b.bmp").string(), dir.path("c.bmp").string()},  // what a pattern of three matches gives
    };
    for (const catalogue::Converter& conv : catalogue::converters) {
        const auto program = conv.routine;
        // 83h is the telling start: the test above shows that a converter's mode set leaves 03h,
        // so reading 83h back proves that none took place.
        for (const std::uint8_t start : {std::uint8_t{0x03}, std::uint8_t{0x12}, std::uint8_t{0x83}}) {
            for (const auto& args : failing) {
                const test::InProcessRun r = test::run_program(program, args, start);
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.mode_after, start) << "a mode set happened for " << args.size() << " arguments";
                EXPECT_EQ(r.graphics_after, start == 0x12);
                EXPECT_EQ(r.files_left_open, 0u);
            }
            // No arguments at all is a request for the usage text, not a failure, so the status is
            // 0.
            const test::InProcessRun usage = test::run_program(program, {"CONV"}, start);
            EXPECT_EQ(usage.status, 0);
            EXPECT_EQ(usage.mode_after, start);
        }
    }
    // Naming the input as the output must leave it intact; with the file truncated this comparison
    // would fail.
    EXPECT_EQ(test::read_file(in), test::noise(100, 1));
    EXPECT_FALSE(std::filesystem::exists(dir.path("b.bmp")));
}

// The staging begins in a new frame: the last port access before the first byte is staged is a read of
// the input status register that found the vertical retrace.
TEST(Converters, staging_waits_for_the_vertical_retrace) {
    test::TempDir dir;
    const std::string in = dir.write("in.sc", test::noise(30375, 5));
    // Tried from a text mode and from a graphics mode, so the wait cannot depend on the mode
    // found.
    for (const std::uint8_t start : {std::uint8_t{0x03}, std::uint8_t{0x13}}) {
        platform::Machine machine(test::quiet_devices(), start);
        std::vector<platform::PortAccess> trace;
        machine.trace_accesses(&trace);
        EXPECT_EQ(machine.run(veldran::main_routine, {"VELDRAN", in, dir.path("out.bmp").string()}), 0);
        // Detached before the trace is examined. The vector is also destroyed before the machine,
        // which must not keep a pointer to it.
        machine.trace_accesses(nullptr);
        const auto first_write = std::find_if(trace.begin(), trace.end(), [](const platform::PortAccess& a) {
            return a.kind == platform::PortAccess::memory_write;
        });
        // Stops the test when nothing precedes the first write, since std::prev would then step
        // before the beginning.
        ASSERT_NE(first_write, trace.begin());
        const platform::PortAccess& before = *std::prev(first_write);
        EXPECT_EQ(before.kind, platform::PortAccess::in);
        EXPECT_EQ(before.address, pc::port::input_status_1);
        EXPECT_TRUE(before.value & pc::input_status::vertical_retrace);
    }
}

}  // namespace

// One libFuzzer target per program and option, all from the table below. The
// input chooses where the screen image file ends and what it holds: its first
// byte picks a stretch of the file (the header, exactly 7 bytes, the rows, row
// 204, rows 200-211, the gap, the palette table, one byte short, complete,
// longer), the next two bytes a place in it, and the rest are the file's bytes,
// repeated as far as needed. Each input runs twice, in-process on fresh
// emulated PCs: the file cut there, and a file that answers for it.
//
// Findings: a crash or a sanitizer report; a run that does not end as every
// run must (status, text mode, files closed, interrupts on, one key wait for a
// view, nothing printed); and oracles that hold whatever the code does:
// - a converter's output for a cut file equals its output for the same bytes
//   padded with FFh (what a read past the end gives) to the complete length;
//   its pixel rows are the file's rows, bottom row first;
// - a view of a cut file agrees with the view of the complete file wherever it
//   drew (every pixel is the complete file's, or still the cleared 0), and a
//   complete or longer file gives the complete file's picture exactly.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <cctype>

#include "converters/morvisk.h"
#include "converters/veldran.h"
#include "format/screen_image.h"
#include "generated/catalogue.h"
#include "platform/machine.h"
#include "viewer/kalve.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts what the program prints: a run that should print nothing and does is a finding.
class CountingConsole : public platform::Console {
public:
    void write(dos::Stream, std::string_view bytes) override { written += bytes.size(); }
    std::size_t written = 0;
};

// The screen at the key wait: display memory as scanned out (the four planes of each 8-pixel
// group in mode 12h, one byte a pixel in mode 13h), and the picture itself as the monitor gets
// it (what memory holds for each pixel, and the colour each such value shows).
struct Screen {
    bool chained = false;
    std::vector<std::uint32_t> memory;
    std::vector<std::uint8_t> pixels;
    std::array<vga::Rgb, 256> colours{};
};

class ScreenRecorder : public platform::KeyWaitHook {
public:
    explicit ScreenRecorder(Screen& s) : screen_(s) {}
    void key_wait(const vga::Vga& v) override {
        screen_.memory.clear();
        screen_.pixels.clear();
        if (!v.graphics()) return;
        const int pixels = v.width() * v.height();
        screen_.chained = pixels == 320 * 200;
        // Mode 13h: pixel a is byte a & 3 of the word at a & ~3; mode 12h: 8 pixels a word.
        const int words = screen_.chained ? pixels / 4 : pixels / 8, step = screen_.chained ? 4 : 1;
        screen_.memory.resize(static_cast<std::size_t>(words));
        for (int i = 0; i < words; ++i) screen_.memory[i] = v.memory().planes_at(static_cast<std::uint16_t>(i * step));
        if (wanted_pixels) v.scan_out_packed(screen_.pixels, screen_.colours);
    }
    bool wanted_pixels = false;

private:
    Screen& screen_;
};

// Whether every pixel of `cut` is the complete file's or still the cleared 0.
bool drawn_part_agrees(const Screen& cut, const Screen& complete) {
    for (std::size_t i = 0; i < cut.memory.size(); ++i) {
        const std::uint32_t c = cut.memory[i], f = complete.memory[i];
        std::uint32_t drawn = 0;  // the bits that must agree
        if (cut.chained) {
            for (int lane = 0; lane < 32; lane += 8)
                if (c >> lane & 0xFF) drawn |= 0xFFu << lane;  // a pixel a byte
        } else {
            drawn = ((c | c >> 8 | c >> 16 | c >> 24) & 0xFF) * 0x01010101u;  // a pixel a bit in every plane
        }
        if ((c ^ f) & drawn) return false;
    }
    return true;
}

// A scratch folder of this process's own, in memory where there is a place for it, gone when it ends.
struct Scratch {
    std::string dir = [] {
        char in_memory[] = "/dev/shm/dosv-fuzz-XXXXXX", on_disk[] = "/tmp/dosv-fuzz-XXXXXX";
        const char* d = ::mkdtemp(in_memory);
        return std::string(d ? d : ::mkdtemp(on_disk));
    }();
    ~Scratch() {
        std::error_code e;
        std::filesystem::remove_all(dir, e);
    }
};
const Scratch scratch;
const std::string input_path = scratch.dir + "/input";
const std::string output_path = scratch.dir + "/output.bmp";

struct Target {
    std::string name;
    platform::ProgramMain main;
    std::vector<std::string> argv;  // "IN" stands for the input file
    screen_image::Layout layout;
    bool palette_read;  // the sixteen-colour modes read a gap and a palette table
    long bmp_bytes;     // a converter's output size; 0 for a view
};
// Every converter and view of the catalogue: "veldran", "kalve_5" (the build names one target for
// each, as fuzz/CMakeLists.txt makes them).
const std::vector<Target> targets = [] {
    std::vector<Target> t;
    for (const catalogue::Converter& c : catalogue::converters) {
        std::string name = c.program;
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        t.push_back({name, c.routine, {c.program, "IN", output_path}, c.kind.layout, c.kind.layout.gap_bytes != 0,
                     static_cast<long>(c.bytes)});
    }
    for (const catalogue::View& v : catalogue::views)
        t.push_back({std::string(v.program) + "_" + (v.option + 1), v.routine, {v.program, "IN", v.option},
                     v.kind.layout, v.kind.layout.gap_bytes != 0, 0});
    return t;
}();
const Target& target = []() -> const Target& {
    for (const Target& t : targets)
        if (t.name == FUZZ_TARGET) return t;
    std::fprintf(stderr, "no fuzz target %s\n", FUZZ_TARGET);
    std::abort();
}();

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

std::uint32_t complete_bytes() {
    const std::uint32_t palette_bytes = screen_image::palette_entries * screen_image::palette_entry_bytes;
    return target.palette_read ? target.layout.palette_offset() + palette_bytes
                               : screen_image::header_bytes + target.layout.pixel_area_bytes();
}

// Where the file ends, from a stretch and a place in it.
std::uint32_t cut_length(std::uint8_t stretch, std::uint16_t place) {
    const std::uint32_t header = screen_image::header_bytes, rows_at = header, row = target.layout.row_bytes;
    const std::uint32_t pixels_end = header + target.layout.pixel_area_bytes(), complete = complete_bytes();
    switch (stretch % 10) {
    case 0: return place % header;                                              // in the header
    case 1: return header;                                                      // the header alone
    case 2: return rows_at + place % target.layout.pixel_area_bytes();          // somewhere in the rows
    case 3: return rows_at + 204 * row + place % row;                           // in row 204
    case 4: return rows_at + 200 * row + place % (12 * row);                    // in rows 200-211
    case 5: return target.palette_read ? pixels_end + place % target.layout.gap_bytes : pixels_end;  // the gap
    case 6: return target.palette_read ? complete - 32 + place % 32 : complete - 1;  // a palette byte
    case 7: return complete - 1;                                                // one byte short
    case 8: return complete;                                                    // complete
    default: return complete + 1 + place % 4096;                                // longer
    }
}

void write_input(const Bytes& file) {
    std::FILE* f = std::fopen(input_path.c_str(), "wb");
    check(f != nullptr, "cannot write the input");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}

Bytes read_output() {
    Bytes out;
    if (std::FILE* f = std::fopen(output_path.c_str(), "rb")) {
        std::uint8_t block[8192];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) out.insert(out.end(), block, block + n);
        std::fclose(f);
    }
    return out;
}

// One run on a fresh PC, checked for what every run must do.
void run_checked(const Bytes& file, Screen& screen, bool with_picture = false) {
    write_input(file);
    platform::Devices devices;
    auto console = std::make_unique<CountingConsole>();
    CountingConsole* printed = console.get();
    devices.console = std::move(console);  // no keyboard: every key wait ends at once
    auto recorder = std::make_unique<ScreenRecorder>(screen);
    recorder->wanted_pixels = with_picture;
    devices.key_wait_hooks.push_back(std::move(recorder));
    platform::Machine machine(std::move(devices));

    std::vector<std::string> argv = target.argv;
    for (std::string& word : argv)
        if (word == "IN") word = input_path;
    check(machine.run(target.main, argv) == 0, "the run did not end with status 0");
    check(printed->written == 0, "the run printed something");
    check(target.bmp_bytes || machine.key_waits() == 1, "a view without exactly one key wait");
    check(!machine.vga().graphics(), "display left in a graphics mode");
    check(machine.open_files() == 0, "a file left open");
    check(machine.interrupts_enabled(), "interrupts left disabled");
}

void check_conversion(const Bytes& cut, std::uint32_t complete) {
    Screen unused;
    run_checked(cut, unused);
    const Bytes out = read_output();
    check(static_cast<long>(out.size()) == target.bmp_bytes, "output of the wrong size");

    // The rows of the file, bottom row first, behind the headers and the colour table.
    Bytes padded = cut;
    padded.resize(std::max<std::size_t>(cut.size(), complete), 0xFF);
    const std::uint32_t row = target.layout.row_bytes, rows_offset = static_cast<std::uint32_t>(out.size()) -
                                                                     screen_image::pixel_rows * row;
    for (std::uint32_t r = 0; r < screen_image::pixel_rows; ++r)
        for (std::uint32_t i = 0; i < row; ++i)
            check(out[rows_offset + (screen_image::pixel_rows - 1 - r) * row + i] ==
                      padded[screen_image::header_bytes + r * row + i],
                  "a pixel row is not the file's row");

    if (cut.size() >= complete) return;
    padded.resize(complete);
    run_checked(padded, unused);
    check(read_output() == out, "a cut file converts otherwise than the same bytes padded with FFh");
}

void check_view(const Bytes& cut, const Bytes& complete_file) {
    Screen cut_screen, complete_screen;
    const bool whole = cut.size() >= complete_file.size();
    run_checked(cut, cut_screen, whole);
    run_checked(complete_file, complete_screen, whole);
    if (whole) {
        check(cut_screen.pixels == complete_screen.pixels && cut_screen.colours == complete_screen.colours,
              "a complete or longer file shows another picture");
        return;
    }
    if (cut_screen.memory.empty()) return;  // ended before the view's mode was set
    check(cut_screen.memory.size() == complete_screen.memory.size(), "a cut file shows another screen mode");
    check(drawn_part_agrees(cut_screen, complete_screen), "a cut file drew what the complete file does not");
}

// The file: the input's bytes from the fourth on, repeated (zeros when there are none).
Bytes make_file(const std::uint8_t* data, std::size_t size, std::size_t length) {
    Bytes file(length, 0);
    if (size <= 3) return file;
    for (std::size_t at = 0; at < length; at += size - 3)
        std::copy_n(data + 3, std::min(size - 3, length - at), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

// How often each stretch was tried, said when the fuzzer ends.
unsigned long stretch_runs[10];
const int report = std::atexit([] {
    std::fprintf(stderr, "stretches reached (header, 7 bytes, rows, row 204, rows 200-211, gap, palette, one short, "
                         "complete, longer):");
    for (unsigned long n : stretch_runs) std::fprintf(stderr, " %lu", n);
    std::fprintf(stderr, "\n");
});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return -1;
    ++stretch_runs[data[0] % 10];
    const std::uint32_t length = cut_length(data[0], static_cast<std::uint16_t>(data[1] | data[2] << 8));
    const std::uint32_t complete = complete_bytes();
    Bytes file = make_file(data, size, std::max(length, complete));
    const Bytes complete_file(file.begin(), file.begin() + complete);
    file.resize(length);

    if (target.bmp_bytes)
        check_conversion(file, complete);
    else
        check_view(file, complete_file);
    return 0;
}

// Shared helpers for the tests: in-process runs on an emulated PC with the
// console captured and the screen recorded at each key wait, runs of the
// built executables, temporary folders, and picture comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"

namespace test {

using Bytes = std::vector<std::uint8_t>;

struct Screen {
    bool graphics = false;
    int width = 0, height = 0;
    std::vector<vga::Rgb> pixels;
    vga::Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct InProcessRun {
    int status = -1;
    std::string out, err;           // the bytes DOS wrote, CR LF and all
    std::vector<Screen> key_waits;  // the screen at each key wait
    std::uint8_t mode_after = 0;    // int 10h AH=0Fh after the run
    bool interrupts_enabled = false;
    std::size_t files_left_open = 0;
    bool graphics_after = false;
};

// The BIOS colours of DAC entries 0-15 after a mode-12h set (6-bit R, G, B),
// as the VGA BIOS tables give them.
inline constexpr std::uint8_t bios_mode12h_colours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x2A, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x00, 0x00, 0x15}, {0x00, 0x00, 0x3F}, {0x00, 0x2A, 0x15}, {0x00, 0x2A, 0x3F},
    {0x2A, 0x00, 0x15}, {0x2A, 0x00, 0x3F}, {0x2A, 0x2A, 0x15}, {0x2A, 0x2A, 0x3F}};

// Runs a program's main routine on a fresh emulated PC that starts in start_mode.
InProcessRun run_program(const platform::ProgramMain& main, const std::vector<std::string>& args,
                         std::uint8_t start_mode = pc::video_mode::text_80x25);

// A machine for tests that drive the hardware themselves, from inside `body`.
void on_machine(platform::Machine& machine, const std::function<void()>& body);
platform::Devices quiet_devices();  // no console, no keyboard: silent, and every key wait ends at once

struct ExecResult {
    int status = -1;  // exit status; 1000 + signal when killed; -2 when it did not end in time
    std::string out, err;
};
struct ExecOptions {
    std::string stdin_path = "/dev/null";
    bool close_stdin = false;
    std::vector<std::string> env;  // added to the environment
    int timeout_ms = 20000;
    int as_uid = -1;  // run as this user (and group) when the tests run as root
};
// Runs a built executable with DOSV_DISPLAY=none.
ExecResult run_executable(const std::string& path, const std::vector<std::string>& args, const ExecOptions& options);
ExecResult run_executable(const std::string& path, const std::vector<std::string>& args,
                          const std::string& stdin_path = "/dev/null", const std::vector<std::string>& extra_env = {});

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }
    std::string write(const std::string& name, const Bytes& bytes) const;

private:
    std::filesystem::path dir_;
};

Bytes read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const Bytes& bytes);

// Deterministic noise that holds every byte value, 0Ah, 0Dh and 1Ah among them.
Bytes noise(std::size_t size, std::uint32_t seed);

// UTF-8 text to Shift-JIS, with "\n" as CR LF: what DOS/V writes for it.
std::string dos_text(const std::string& utf8);

// Compares two pictures; on a mismatch writes both as PNG beside the test
// and names the first differing pixel.
::testing::AssertionResult same_picture(const Screen& expected, const Screen& actual, const std::string& name);

std::string built(const std::string& program);  // path of a built executable
std::filesystem::path samples_dir();
// The bundled samples of a kind (named by its extension, in any case), in the order of their names;
// and the first of them, for a test that needs one file of the kind.
std::vector<std::filesystem::path> samples_of(std::string_view extension);
std::filesystem::path sample(std::string_view extension);

}  // namespace test

// One libFuzzer target per program and option: the input is the screen image
// file, run in-process on a fresh emulated PC. A finding is a crash, a
// sanitizer report, a converter output of the wrong size, or a viewer that
// does not end with status 0 in text mode.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "converters/morvisk.h"
#include "converters/veldran.h"
#include "platform/machine.h"
#include "viewer/kalve.h"

namespace {

// Counts what the program prints: a run that should print nothing and does is a finding.
class CountingConsole : public platform::Console {
public:
    void write(dos::Stream, std::string_view bytes) override { written += bytes.size(); }
    std::size_t written = 0;
};

const std::string work = [] {
    char dir[] = "/tmp/dosv-fuzz-XXXXXX";
    return std::string(::mkdtemp(dir));
}();
const std::string input_path = work + "/input";
const std::string output_path = work + "/output.bmp";

// The targets: one executable each, FUZZ_TARGET names its row.
struct Target {
    const char* name;
    platform::ProgramMain main;
    std::vector<std::string> argv;  // "IN" stands for the input file
    long bmp_bytes;                 // a converter's output size; 0 for a view
};
const Target targets[] = {
    {"veldran", veldran::main_routine, {"VELDRAN", "IN", output_path}, 27254},
    {"morvisk", morvisk::main_routine, {"MORVISK", "IN", output_path}, 55350},
    {"kalve_5", kalve::main_routine, {"kalve", "IN", "-5"}, 0},
    {"kalve_7", kalve::main_routine, {"kalve", "IN", "-7"}, 0},
    {"kalve_8", kalve::main_routine, {"kalve", "IN", "-8"}, 0},
    {"kalve_9", kalve::main_routine, {"kalve", "IN", "-9"}, 0},
    {"kalve_0", kalve::main_routine, {"kalve", "IN", "-0"}, 0},
    {"kalve_1", kalve::main_routine, {"kalve", "IN", "-1"}, 0},
};
const Target& target = [] () -> const Target& {
    for (const Target& t : targets)
        if (std::string(t.name) == FUZZ_TARGET) return t;
    std::fprintf(stderr, "no fuzz target %s\n", FUZZ_TARGET);
    std::abort();
}();

long file_size(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(input_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    platform::Devices devices;
    auto console = std::make_unique<CountingConsole>();
    CountingConsole* printed = console.get();
    devices.console = std::move(console);  // no keyboard: every key wait ends at once
    platform::Machine machine(std::move(devices));

    std::vector<std::string> argv = target.argv;
    for (std::string& word : argv)
        if (word == "IN") word = input_path;
    const int status = machine.run(target.main, argv);
    if (target.bmp_bytes) {
        check(status == 0, "conversion failed");
        check(file_size(output_path) == target.bmp_bytes, "output of the wrong size");
        check(printed->written == 0, "a successful conversion printed something");
    } else {
        check(status == 0, "viewer status not 0");
        check(machine.key_waits() == 1, "not exactly one key wait");
        check(printed->written == 0, "a view printed something");
    }
    check(!machine.vga().graphics(), "display left in a graphics mode");
    check(machine.open_files() == 0, "a file left open");
    check(machine.interrupts_enabled(), "interrupts left disabled");
    return 0;
}

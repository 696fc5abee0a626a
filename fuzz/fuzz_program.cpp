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

class NullConsole : public platform::Console {
public:
    void write(dos::Stream, std::string_view bytes) override { written += bytes.size(); }
    std::size_t written = 0;
};

class NoKeys : public platform::Keyboard {
public:
    std::uint8_t wait_key() override { return 0; }
};

const std::string work = [] {
    char dir[] = "/tmp/dosv-fuzz-XXXXXX";
    return std::string(::mkdtemp(dir));
}();
const std::string input_path = work + "/input";
const std::string output_path = work + "/output.bmp";

#if defined(FUZZ_VELDRAN) || defined(FUZZ_MORVISK)
long file_size(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}
#endif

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

    platform::Machine::Devices devices;
    auto console = std::make_unique<NullConsole>();
    NullConsole* printed = console.get();
    devices.console = std::move(console);
    devices.keyboard = std::make_unique<NoKeys>();
    platform::Machine machine(std::move(devices));

#if defined(FUZZ_VELDRAN) || defined(FUZZ_MORVISK)
#ifdef FUZZ_VELDRAN
    const int status = machine.run(veldran::main_routine, {"VELDRAN", input_path, output_path});
    constexpr long bmp_bytes = 27254;
#else
    const int status = machine.run(morvisk::main_routine, {"MORVISK", input_path, output_path});
    constexpr long bmp_bytes = 55350;
#endif
    check(status == 0, "conversion failed");
    check(file_size(output_path) == bmp_bytes, "output of the wrong size");
    check(printed->written == 0, "a successful conversion printed something");
#else
    const int status = machine.run(kalve::main_routine, {"kalve", input_path, FUZZ_KALVE_OPTION});
    check(status == 0, "viewer status not 0");
    check(machine.key_waits() == 1, "not exactly one key wait");
    check(printed->written == 0, "a view printed something");
#endif
    check(!machine.vga().graphics(), "display left in a graphics mode");
    check(machine.open_files() == 0, "a file left open");
    check(machine.interrupts_enabled(), "interrupts left disabled");
    return 0;
}

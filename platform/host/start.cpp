#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/host/window.h"
#include "platform/machine.h"

namespace platform {

namespace {

std::string window_title(int argc, char** argv) {
    std::string program = argc > 0 ? argv[0] : "";
    if (const auto slash = program.rfind('/'); slash != std::string::npos) program.erase(0, slash + 1);
    return argc > 1 ? program + " - " + argv[1] : program;
}

}  // namespace

int start(int argc, char** argv, ProgramMain main) {
    Machine::Devices devices;
    devices.console = host::terminal_console();
    devices.keyboard = host::terminal_keyboard();
    devices.monitor = host::window_monitor(window_title(argc, argv));
    if (const char* snapshot = std::getenv("DOSV_SNAPSHOT")) devices.snapshot_path = snapshot;

    Machine machine(std::move(devices));
    return machine.run(main, std::vector<std::string>(argv, argv + argc));
}

}  // namespace platform

// The emulated PC's front panel: the one place that reads the DOSV_* settings
// and the host's own (DISPLAY, WAYLAND_DISPLAY), and wires the devices.
#include "platform/host/start.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/file_identity.h"
#include "platform/host/snapshot.h"
#include "platform/host/terminal.h"
#include "platform/host/window.h"

namespace host {

namespace {

struct Settings {
    bool headless = false;  // DOSV_DISPLAY=none
    std::string snapshot;   // DOSV_SNAPSHOT
    bool x11 = false, wayland = false;

    static Settings read() {
        Settings s;
        const char* display = std::getenv("DOSV_DISPLAY");
        s.headless = display && std::strcmp(display, "none") == 0;
        if (const char* snapshot = std::getenv("DOSV_SNAPSHOT")) s.snapshot = snapshot;
        s.x11 = std::getenv("DISPLAY") != nullptr;
        s.wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
        return s;
    }
};

std::string window_title(int argc, char** argv) {
    std::string program = argc > 0 ? argv[0] : "";
    if (const auto slash = program.rfind('/'); slash != std::string::npos) program.erase(0, slash + 1);
    return argc > 1 ? program + " - " + argv[1] : program;
}

}  // namespace

int start(int argc, char** argv, const platform::ProgramMain& main) {
    const Settings settings = Settings::read();
    platform::Devices devices;
    devices.console = terminal_console();
    devices.keyboard = terminal_keyboard();
    if (!settings.headless && (settings.x11 || settings.wayland))
        devices.monitor = window_monitor(window_title(argc, argv), settings.x11 ? "x11,wayland" : "wayland,x11");
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (!settings.snapshot.empty()) devices.key_wait_hooks.push_back(snapshot(settings.snapshot, arguments));
    devices.file_identity = posix_file_identity();

    platform::Machine machine(std::move(devices));
    return machine.run(main, std::vector<std::string>(argv, argv + argc));
}

}  // namespace host

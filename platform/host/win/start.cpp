// The Windows host's front panel: the one place that reads the DOSV_*
// settings, and wires the console, the keyboard, the window, the snapshot and
// the disk.
#include "platform/host/start.h"

#include <strings.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/host/win/win.h"

namespace host {

namespace {

// The window's title: the program and the file, without their folders (either slash).
std::wstring window_title(int argc, char** argv) {
    auto base = [](std::string s) {
        if (const auto cut = s.find_last_of("/\\"); cut != std::string::npos) s.erase(0, cut + 1);
        return s;
    };
    std::string program = argc > 0 ? base(argv[0]) : "";
    if (program.size() > 4 && ::strcasecmp(program.c_str() + program.size() - 4, ".exe") == 0)
        program.resize(program.size() - 4);
    const std::string title = argc > 1 ? program + " - " + base(argv[1]) : program;
    // The command line is in the ANSI code page, as the C runtime gave it.
    const int length = MultiByteToWideChar(CP_ACP, 0, title.data(), static_cast<int>(title.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, title.data(), static_cast<int>(title.size()), wide.data(), length);
    return wide;
}

}  // namespace

int start(int argc, char** argv, const platform::ProgramMain& main) try {
    platform::Devices devices;
    devices.console = win::console();
    devices.keyboard = win::keyboard();
    const char* display = std::getenv("DOSV_DISPLAY");
    const bool none = display && ::strcasecmp(display, "none") == 0;
    if (display && *display && !none && ::strcasecmp(display, "window") != 0)
        std::fprintf(stderr, "DOSV_DISPLAY: \"%s\" is not window or none; the default is used\n", display);
    if (!none) devices.monitor = win::window_monitor(window_title(argc, argv));
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const char* snapshot = std::getenv("DOSV_SNAPSHOT"); snapshot && *snapshot)
        devices.key_wait_hooks.push_back(win::snapshot(snapshot, arguments));
    devices.disk = win::disk();

    platform::Machine machine(std::move(devices));
    return machine.run(main, std::vector<std::string>(argv, argv + argc));
} catch (const std::bad_alloc&) {
    return platform::out_of_memory(argc > 0 ? argv[0] : "");
}

}  // namespace host

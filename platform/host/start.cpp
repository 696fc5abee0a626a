// The emulated PC's front panel: the one place that reads the DOSV_* settings
// and the host's own (DISPLAY, WAYLAND_DISPLAY), and wires the devices.
#include "platform/host/start.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/disk.h"
#include "platform/host/snapshot.h"
#include "platform/host/terminal.h"
#include "platform/host/terminal_picture.h"
#include "platform/host/window.h"

namespace host {

namespace {

enum class DisplayChoice { automatic, window, terminal, none };

struct Settings {
    DisplayChoice display = DisplayChoice::automatic;  // DOSV_DISPLAY
    std::string snapshot;                              // DOSV_SNAPSHOT
    TerminalPicture terminal = TerminalPicture::automatic;  // DOSV_TERMINAL
    bool x11 = false, wayland = false;

    static Settings read() {
        Settings s;
        if (const char* display = std::getenv("DOSV_DISPLAY"); display && *display) s.display = display_choice(display);
        if (const char* snapshot = std::getenv("DOSV_SNAPSHOT")) s.snapshot = snapshot;
        if (const char* terminal = std::getenv("DOSV_TERMINAL"); terminal && *terminal)
            s.terminal = terminal_picture(terminal);
        s.x11 = std::getenv("DISPLAY") != nullptr;
        // A Wayland display is reached by a path, or by a name in XDG_RUNTIME_DIR: without either the
        // library only complains.
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        s.wayland = wayland && *wayland && (*wayland == '/' || std::getenv("XDG_RUNTIME_DIR"));
        return s;
    }

    static DisplayChoice display_choice(const char* value) {
        const std::pair<const char*, DisplayChoice> choices[] = {
            {"window", DisplayChoice::window}, {"terminal", DisplayChoice::terminal}, {"none", DisplayChoice::none}};
        for (const auto& [name, choice] : choices)
            if (::strcasecmp(value, name) == 0) return choice;
        std::fprintf(stderr, "DOSV_DISPLAY: \"%s\" is not window, terminal or none; the default is used\n", value);
        return DisplayChoice::automatic;
    }

    static TerminalPicture terminal_picture(const char* value) {
        const std::pair<const char*, TerminalPicture> choices[] = {{"sixel", TerminalPicture::sixel},
                                                                   {"kitty", TerminalPicture::kitty},
                                                                   {"iterm", TerminalPicture::iterm},
                                                                   {"symbols", TerminalPicture::symbols}};
        for (const auto& [name, choice] : choices)
            if (::strcasecmp(value, name) == 0) return choice;
        std::fprintf(stderr, "DOSV_TERMINAL: \"%s\" is not sixel, kitty, iterm or symbols; the terminal is asked\n",
                     value);
        return TerminalPicture::automatic;
    }

    // The display servers there are, in the order to try them: only those the environment names, so
    // that a library never goes looking for one that is not there.
    std::string video_drivers() const {
        if (x11 && wayland) return "x11,wayland";
        return wayland ? "wayland" : "x11";
    }
};

// The window's title: the program and the file, without their folders (as on Windows).
std::string window_title(int argc, char** argv) {
    auto base = [](std::string s) {
        if (const auto slash = s.rfind('/'); slash != std::string::npos) s.erase(0, slash + 1);
        return s;
    };
    const std::string program = argc > 0 ? base(argv[0]) : "";
    return argc > 1 ? program + " - " + base(argv[1]) : program;
}

}  // namespace

int start(int argc, char** argv, const platform::ProgramMain& main) try {
    const Settings settings = Settings::read();
    platform::Devices devices;
    devices.console = terminal_console();
    devices.keyboard = terminal_keyboard();
    // A window where there is a display (or when asked for), else the terminal where there is one; the
    // terminal also takes over from a window that cannot be had.
    const bool window = settings.display == DisplayChoice::window ||
                        (settings.display == DisplayChoice::automatic && (settings.x11 || settings.wayland));
    if (window)
        devices.monitor =
            window_monitor(window_title(argc, argv), settings.video_drivers(), terminal_monitor(settings.terminal));
    else if (settings.display != DisplayChoice::none)
        devices.monitor = terminal_monitor(settings.terminal);
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (!settings.snapshot.empty()) devices.key_wait_hooks.push_back(snapshot(settings.snapshot, arguments));
    devices.disk = posix_disk();

    platform::Machine machine(std::move(devices));
    return machine.run(main, std::vector<std::string>(argv, argv + argc));
} catch (const std::bad_alloc&) {
    return platform::out_of_memory(argc > 0 ? argv[0] : "");
}

}  // namespace host

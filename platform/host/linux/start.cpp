// The emulated PC's front panel on Linux: the settings, the host's own
// (DISPLAY, WAYLAND_DISPLAY), and the devices wired.
#include "platform/host/core/start.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/core/settings.h"
#include "platform/host/core/title.h"
#include "platform/host/linux/terminal.h"
#include "platform/host/linux/terminal_picture.h"
#include "platform/host/linux/window.h"
#include "platform/host/posix/disk.h"
#include "platform/host/posix/plane_memory.h"
#include "platform/host/posix/snapshot_file.h"

namespace host {

namespace {

// The display servers there are, in the order to try them: only those the environment names, so
// that a library never goes looking for one that is not there. Empty: none.
std::string video_drivers() {
    const bool x11 = std::getenv("DISPLAY") != nullptr;
    // A Wayland display is reached by a path, or by a name in XDG_RUNTIME_DIR: without either the
    // library only complains.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const bool wayland = name && *name && (*name == '/' || std::getenv("XDG_RUNTIME_DIR"));
    if (x11 && wayland) return "x11,wayland";
    if (wayland) return "wayland";
    return x11 ? "x11" : "";
}

}  // namespace

int start(int argc, char** argv, const platform::ProgramMain& main) try {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the file size limit fails (EFBIG) as any write may
    const Settings settings = Settings::read();
    platform::Devices devices;
    devices.console = terminal_console();
    devices.keyboard = terminal_keyboard();
    // A window where there is a display (or when asked for), else the terminal where there is one; the
    // terminal also takes over from a window that cannot be had.
    const std::string drivers = video_drivers();
    if (settings.window(!drivers.empty()))
        devices.monitor = window_monitor(settings, window_title(argc, argv), drivers.empty() ? "x11" : drivers,
                                         terminal_monitor(settings));
    else if (settings.display != DisplayChoice::none)
        devices.monitor = terminal_monitor(settings);
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (!settings.snapshot.empty())
        devices.key_wait_hooks.push_back(snapshot(posix_snapshot_file(settings.snapshot, arguments)));
    devices.disk = posix_disk();
    devices.plane_memory = mapped_plane_memory();

    platform::Machine machine(std::move(devices));
    return machine.run(main, std::vector<std::string>(argv, argv + argc));
} catch (const std::bad_alloc&) {
    return platform::out_of_memory(argc > 0 ? argv[0] : "");
}

}  // namespace host

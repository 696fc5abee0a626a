// The Windows host's front panel: the settings, and the console, the keyboard,
// the window, the snapshot and the disk wired.
#include "platform/host/core/start.h"

#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "platform/host/core/settings.h"
#include "platform/host/core/title.h"
#include "platform/host/windows/win.h"

namespace host {

namespace win {

std::wstring wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), w.data(), length);
    return w;
}

}  // namespace win

int start(int argc, char** argv, const platform::ProgramMain& main) try {
    const Settings settings = Settings::read();
    platform::Devices devices;
    devices.console = win::console();
    devices.keyboard = win::keyboard();
    // The console shows no pictures: "terminal" leaves the screen unseen, as "none" does.
    if (settings.display == DisplayChoice::automatic || settings.display == DisplayChoice::window)
        devices.monitor = win::window_monitor(win::wide(window_title(argc, argv)));
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!settings.snapshot.empty())
        devices.key_wait_hooks.push_back(snapshot(win::snapshot_file(settings.snapshot, arguments)));
    devices.disk = win::disk();

    platform::Machine machine(std::move(devices));
    return machine.run(main, std::vector<std::string>(argv, argv + argc));
} catch (const std::bad_alloc&) {
    return platform::out_of_memory(argc > 0 ? argv[0] : "");
}

}  // namespace host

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
#include "platform/wildcard.h"

// The C runtime's own expansion of patterns off: the start-up gives DOS's.
extern "C" {
int _dowildcard = 0;
}

namespace host {

namespace win {

std::wstring wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), w.data(), length);
    return w;
}

}  // namespace win

namespace {

// The command line's words as DOS's start-up gives them: a pattern replaced by the files it names,
// the program's own name as it is.
std::vector<std::string> command_words(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        std::vector<std::string> files;
        if (i > 0 && wildcard::is_pattern(word.data(), word.size())) files = win::files_named(word);
        if (files.empty())
            words.push_back(word);
        else
            words.insert(words.end(), files.begin(), files.end());
    }
    return words;
}

}  // namespace

int start(int argc, char** argv, const platform::ProgramMain& main) try {
    const Settings settings = Settings::read();
    std::vector<std::string> words = command_words(argc, argv);
    std::vector<char*> word_pointers;
    for (std::string& word : words) word_pointers.push_back(word.data());
    platform::Devices devices;
    devices.console = win::console();
    devices.keyboard = win::keyboard();
    // The console shows no pictures: "terminal" leaves the screen unseen, as "none" does.
    if (settings.window(true))
        devices.monitor = win::window_monitor(
            settings, win::wide(window_title(static_cast<int>(word_pointers.size()), word_pointers.data())));
    const std::vector<std::string> arguments(words.begin() + (words.empty() ? 0 : 1), words.end());
    if (!settings.snapshot.empty())
        devices.key_wait_hooks.push_back(snapshot(win::snapshot_file(settings.snapshot, arguments)));
    devices.disk = win::disk();

    platform::Machine machine(std::move(devices));
    const int status = machine.run(main, words);
    win::hold_own_console();
    return status;
} catch (const std::bad_alloc&) {
    return platform::out_of_memory(argc > 0 ? argv[0] : "");
}

}  // namespace host

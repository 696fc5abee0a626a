#include <windows.h>

#include <iterator>
#include <string>

#include "platform/host/windows/win.h"

namespace host::win {

bool is_console(HANDLE h) {
    DWORD mode;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

bool modifier_key(WORD key) {
    for (int modifier : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL})
        if (key == modifier) return true;
    return false;
}

namespace {

void write_all(HANDLE h, const char* p, std::size_t n) {
    while (n > 0) {
        DWORD written = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(n), &written, nullptr) || written == 0) return;
        p += written;
        n -= written;
    }
}

constexpr DWORD console_title_room = 32768;  // the longest a console's title can be, and its end

HANDLE shown_in = nullptr;  // the console window the run's text went to, if any

// Shift-JIS with CR LF, byte for byte, to a file or pipe; a console window is given the same text
// as characters, whatever its code page (which stays as it was).
class Console : public platform::Console {
public:
    void write(dos::Stream stream, std::string_view bytes) override {
        HANDLE h = GetStdHandle(stream == dos::Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        if (!is_console(h)) return write_all(h, bytes.data(), bytes.size());
        shown_in = h;
        const int length = static_cast<int>(bytes.size());
        const int wide = MultiByteToWideChar(932, 0, bytes.data(), length, nullptr, 0);
        std::wstring text(static_cast<std::size_t>(wide), L'\0');
        MultiByteToWideChar(932, 0, bytes.data(), length, text.data(), wide);
        DWORD written;
        WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
};

// One key without echo. From a console: one key event, an arrow or F-key whole (DOS gives 0 for it),
// Ctrl+C a key like any other. From a file or pipe: one byte; at its end the wait ends at once.
class Keyboard : public platform::Keyboard {
public:
    std::uint8_t wait_key() override {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode;
        if (in == INVALID_HANDLE_VALUE || in == nullptr || !GetConsoleMode(in, &mode)) {  // not a console
            unsigned char byte = 0;
            DWORD read = 0;
            return ReadFile(in, &byte, 1, &read, nullptr) && read == 1 ? byte : 0;
        }
        SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
        std::uint8_t key = 0;
        for (;;) {
            INPUT_RECORD record;
            DWORD read = 0;
            if (!ReadConsoleInputW(in, &record, 1, &read) || read == 0) break;
            if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown ||
                modifier_key(record.Event.KeyEvent.wVirtualKeyCode))
                continue;
            const wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
            key = c > 0 && c < 0x80 ? static_cast<std::uint8_t>(c) : 0;
            break;
        }
        SetConsoleMode(in, mode);
        return key;
    }
};

}  // namespace

void hold_own_console() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD processes[2];
    if (!shown_in || !is_console(in) || GetConsoleProcessList(processes, 2) != 1) return;
    // wine's console over a Unix terminal, the terminal's and not the program's, has no title.
    std::wstring title(console_title_room, L'\0');
    GetConsoleTitleW(title.data(), console_title_room);
    if (title[0] == L'\0') return;
    static constexpr wchar_t prompt[] = L"\r\nPress a key to close this window.";
    DWORD written;
    WriteConsoleW(shown_in, prompt, static_cast<DWORD>(std::size(prompt) - 1), &written, nullptr);
    FlushConsoleInputBuffer(in);  // keys pressed before now were not meant for this
    Keyboard().wait_key();
}

std::unique_ptr<platform::Console> console() { return std::make_unique<Console>(); }
std::unique_ptr<platform::Keyboard> keyboard() { return std::make_unique<Keyboard>(); }

}  // namespace host::win

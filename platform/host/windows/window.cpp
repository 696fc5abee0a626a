// The emulated monitor as a GDI window, as on Linux (WindowGeometry places it and its picture); a key
// in the console ends a key wait too, and is taken so that nothing of it is echoed later.
#include <windows.h>

#include <chrono>
#include <vector>

#include "platform/host/core/frame_clock.h"
#include "platform/host/core/window_frame.h"
#include "platform/host/windows/win.h"

namespace host::win {

namespace {

constexpr wchar_t class_name[] = L"kalve monitor";
constexpr int icon_resource = 1;  // icon.rc's, in kalve.exe alone: the converters open no window

class GdiMonitor : public platform::Monitor {
public:
    GdiMonitor(const Settings& settings, std::wstring title) : settings_(settings), title_(std::move(title)) {}
    ~GdiMonitor() override { close(); }

    void mode_set(const vga::Vga& vga) override {
        if (!vga.graphics()) return close();
        clock_.mode_set();
    }

    void frame_due(const vga::Vga& vga) override {
        if (vga.graphics() && clock_.due()) present(vga);
    }

    void present(const vga::Vga& vga) override {
        clock_.shown();
        if (!open()) return;
        vga_ = &vga;
        render();
        UpdateWindow(window_);
        pump();
    }

    bool wait_key(const vga::Vga& vga) override {
        present(vga);
        key_ = false;
        HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
        const bool from_console = is_console(console);
        while (window_ && !key_) {
            const DWORD woke = MsgWaitForMultipleObjects(from_console ? 1 : 0, &console, FALSE, INFINITE, QS_ALLINPUT);
            if (from_console && woke == WAIT_OBJECT_0) {
                take_console_keys(console);
                continue;
            }
            if (woke == WAIT_FAILED) break;
            pump();
        }
        return key_;  // no window: the keyboard has the key
    }

private:
    static LRESULT CALLBACK procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<GdiMonitor*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            if (self && !self->frame_.empty()) {
                BITMAPINFO bi{};
                bi.bmiHeader.biSize = sizeof bi.bmiHeader;
                bi.bmiHeader.biWidth = self->width_;
                bi.bmiHeader.biHeight = -self->height_;  // top row first
                bi.bmiHeader.biPlanes = 1;
                bi.bmiHeader.biBitCount = 32;
                bi.bmiHeader.biCompression = BI_RGB;
                SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(self->width_), static_cast<DWORD>(self->height_), 0, 0,
                                  0, static_cast<UINT>(self->height_), self->frame_.data(), &bi, DIB_RGB_COLORS);
            }
            EndPaint(w, &ps);
            return 0;
        }
        case WM_SIZE:
            if (self) self->resized(LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (!self || modifier_key(static_cast<WORD>(wp)) || (lp & (1 << 30))) return 0;  // not a key held down
            if (wp == VK_F11 || (wp == VK_RETURN && (lp & (1 << 29)))) {  // the monitor's, not the program's
                self->switch_full_screen();
                return 0;
            }
            self->key_ = true;
            return 0;
        case WM_SYSCHAR:  // Alt with a key: no menu, no beep
            return 0;
        case WM_CLOSE:
            if (self) self->key_ = true;  // closing the window is the key
            return 0;
        default: return DefWindowProcW(w, message, wp, lp);
        }
    }

    bool open() {
        if (window_) return true;
        if (failed_) return false;
        failed_ = true;
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW c{};
        c.lpfnWndProc = procedure;
        c.hInstance = instance;
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(icon_resource));
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = class_name;
        RegisterClassW(&c);
        RECT work{0, 0, WindowGeometry::area_width, WindowGeometry::area_height};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        RECT outer{0, 0, 0, 0};  // the frame around an empty inside
        AdjustWindowRect(&outer, window_style, FALSE);
        const WindowGeometry::Rect inside =
            WindowGeometry::opening({work.left, work.top, work.right - work.left, work.bottom - work.top},
                                    {-outer.top, -outer.left, outer.bottom, outer.right}, settings_);
        window_ = CreateWindowW(class_name, title_.c_str(), window_style, inside.x + outer.left, inside.y + outer.top,
                                inside.width + outer.right - outer.left, inside.height + outer.bottom - outer.top,
                                nullptr, nullptr, instance, nullptr);
        if (!window_) return false;
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        RECT client{0, 0, inside.width, inside.height};  // WM_SIZE came before the window knew this monitor
        GetClientRect(window_, &client);
        width_ = client.right;
        height_ = client.bottom;
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        failed_ = false;
        return true;
    }

    void close() {
        if (!window_) return;
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        window_ = nullptr;
        full_screen_ = false;
        pump();
    }

    void pump() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }

    // The frame at the window's size, from the screen last shown, to be painted.
    void render() {
        if (!vga_ || width_ <= 0 || height_ <= 0) return;
        frame_.resize(static_cast<std::size_t>(width_) * height_);
        drawing_.draw(*vga_, reinterpret_cast<std::uint8_t*>(frame_.data()), width_, height_,
                      static_cast<std::ptrdiff_t>(width_) * 4);
        InvalidateRect(window_, nullptr, FALSE);
    }

    void resized(int width, int height) {
        if (width <= 0 || height <= 0) return;  // minimised
        width_ = width;
        height_ = height;
        render();
    }

    // Full screen: a window without a frame over the whole monitor; again, the window as it was.
    void switch_full_screen() {
        if (!full_screen_) {
            placement_.length = sizeof placement_;
            GetWindowPlacement(window_, &placement_);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
            const RECT& r = monitor.rcMonitor;
            SetWindowLongW(window_, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
            SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        } else {
            SetWindowLongW(window_, GWL_STYLE, static_cast<LONG>(window_style | WS_VISIBLE));
            SetWindowPlacement(window_, &placement_);
            SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        }
        full_screen_ = !full_screen_;
    }

    // What the console holds, taken: a key pressed there is the key, and nothing is left to be echoed
    // at the prompt.
    void take_console_keys(HANDLE console) {
        DWORD waiting = 0;
        while (GetNumberOfConsoleInputEvents(console, &waiting) && waiting > 0) {
            INPUT_RECORD record;
            DWORD read = 0;
            if (!ReadConsoleInputW(console, &record, 1, &read) || read == 0) return;
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
                !modifier_key(record.Event.KeyEvent.wVirtualKeyCode))
                key_ = true;
        }
    }

    static constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;  // resizable

    const Settings settings_;
    std::wstring title_;
    HWND window_ = nullptr;
    bool failed_ = false;
    bool key_ = false;
    bool full_screen_ = false;
    WINDOWPLACEMENT placement_{};
    int width_ = 0, height_ = 0;  // the window's inside
    FrameClock clock_;
    const vga::Vga* vga_ = nullptr;  // the machine's, the screen last shown
    std::vector<std::uint32_t> frame_;
    WindowFrame drawing_;
};

}  // namespace

std::unique_ptr<platform::Monitor> window_monitor(const Settings& settings, const std::wstring& title) {
    return std::make_unique<GdiMonitor>(settings, title);
}

}  // namespace host::win

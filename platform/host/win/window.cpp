// The emulated monitor as a GDI window: opens at the first frame in a graphics
// mode, the 4:3 picture at the largest whole scale the desktop takes, each
// window pixel sampled at its centre (as on Linux); closes at text mode. Any
// key in it, or closing it, ends a key wait.
#include <windows.h>

#include <chrono>
#include <vector>

#include "platform/host/win/win.h"
#include "platform/host/window.h"

namespace host::win {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto frame_interval = std::chrono::milliseconds(16);
constexpr wchar_t class_name[] = L"kalve monitor";

bool modifier(WPARAM key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LWIN || key == VK_RWIN ||
           key == VK_CAPITAL || key == VK_NUMLOCK || key == VK_SCROLL;
}

// Windows delivers a window's messages to the thread that created it, so calls that pump messages
// or destroy the window must come from the thread that first opened it.
class GdiMonitor : public platform::Monitor {
public:
    explicit GdiMonitor(std::wstring title) : title_(std::move(title)) {}
    ~GdiMonitor() override { close(); }

    void mode_set(const vga::Vga& vga) override {
        if (!vga.graphics()) return close();
        next_frame_ = Clock::now() + frame_interval;  // a program done within a frame shows none
    }

    void frame_due(const vga::Vga& vga) override {
        if (vga.graphics() && Clock::now() >= next_frame_) present(vga);
    }

    void present(const vga::Vga& vga) override {
        next_frame_ = Clock::now() + frame_interval;
        if (!open()) return;
        draw(vga);
        // FALSE leaves out the erase, so the black background does not flash between frames.
        // UpdateWindow then runs the WM_PAINT case before it returns, while frame_ holds this
        // picture.
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
        pump();
    }

    bool wait_key(const vga::Vga& vga) override {
        present(vga);
        // Cleared after present(), whose pump() may have set it: a key pressed before the wait
        // began does not end it.
        key_ = false;
        while (window_ && !key_) {
            MSG m;
            const BOOL got = GetMessageW(&m, nullptr, 0, 0);
            if (got <= 0) break;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (key_) return true;
        return false;  // no window: the keyboard has the key
    }

private:
    // Static, as Windows calls it without an object. self is null for messages sent inside
    // CreateWindowW, before open() stores the pointer, and again while close() destroys the
    // window, hence the checks.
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
                // Rows of 32-bit pixels need no padding, so frame_ goes out as it lies, one pixel
                // to one window pixel; an uncovered window is repainted from it without a new
                // scan.
                SetDIBitsToDevice(dc, 0, 0, self->width_, self->height_, 0, 0, 0, self->height_, self->frame_.data(),
                                  &bi, DIB_RGB_COLORS);
            }
            EndPaint(w, &ps);
            return 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Bit 30 is set when the key was already down. Returning 0 for WM_SYSKEYDOWN keeps
            // Alt+F4 from the default handling, so its F4 counts as a key press.
            if (self && !modifier(wp) && !(lp & (1 << 30))) self->key_ = true;  // not a key held down
            return 0;
        case WM_CLOSE:
            // DefWindowProcW would destroy the window here; answering the message instead leaves
            // window_ valid until close().
            if (self) self->key_ = true;  // closing the window is the key
            return 0;
        default: return DefWindowProcW(w, message, wp, lp);
        }
    }

    bool open() {
        if (window_) return true;
        if (failed_) return false;
        // Assumed until the last step succeeds: a failure is remembered, and later frames return
        // at once instead of trying again.
        failed_ = true;
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW c{};
        c.lpfnWndProc = procedure;
        c.hInstance = instance;
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = class_name;
        // On a second open() the name is already registered; this call then fails, and
        // CreateWindowW uses the class from the first.
        RegisterClassW(&c);
        // Preset to 640x480, so a failed query gives scale 1. A work area of 1920x1040 gives
        // min(3, 2) = 2, a 1280x960 picture.
        RECT work{0, 0, WindowGeometry::area_width, WindowGeometry::area_height};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int scale = WindowGeometry::scale_for(work.right - work.left, work.bottom - work.top);
        width_ = WindowGeometry::area_width * scale;
        height_ = WindowGeometry::area_height * scale;
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        // AdjustWindowRect moves left and top below zero, so the outer size is a difference; the
        // client area then comes to width_ by height_.
        RECT outer{0, 0, width_, height_};
        AdjustWindowRect(&outer, style, FALSE);
        window_ = CreateWindowW(class_name, title_.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
        if (!window_) return false;
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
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
        pump();
    }

    void pump() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }

    void draw(const vga::Vga& vga) {
        vga.scan_out(picture_);
        const int sw = vga.width(), sh = vga.height();
        frame_.resize(static_cast<std::size_t>(width_) * height_);
        columns_.resize(static_cast<std::size_t>(width_));
        // Worked out once a frame rather than for each pixel: a 320-pixel line over 640 gives
        // columns 0, 0, 1, 1 and so on to 319.
        for (int x = 0; x < width_; ++x) columns_[x] = WindowGeometry::source(x, sw, width_);
        for (int y = 0; y < height_; ++y) {
            const vga::Rgb* src = picture_.data() + static_cast<std::ptrdiff_t>(WindowGeometry::source(y, sh, height_)) * sw;
            std::uint32_t* line = frame_.data() + static_cast<std::ptrdiff_t>(y) * width_;
            for (int x = 0; x < width_; ++x) {
                const vga::Rgb c = src[columns_[x]];
                // Laid out as 0x00RRGGBB, which BI_RGB expects at 32 bits: red 0x12, green 0x34,
                // blue 0x56 make 0x00123456.
                line[x] = std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
            }
        }
    }

    std::wstring title_;
    HWND window_ = nullptr;
    bool failed_ = false;
    bool key_ = false;
    int width_ = 0, height_ = 0;
    Clock::time_point next_frame_{};
    std::vector<vga::Rgb> picture_;
    std::vector<std::uint32_t> frame_;
    std::vector<int> columns_;
};

}  // namespace

std::unique_ptr<platform::Monitor> window_monitor(const std::wstring& title) {
    return std::make_unique<GdiMonitor>(title);
}

}  // namespace host::win

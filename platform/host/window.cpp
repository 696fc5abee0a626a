/*
 * Shows the emulated screen in an SDL2 window that comes and goes with the graphics modes.
 * frame_due() lets a frame through when next_frame_ has passed, while wait_key() presents at once
 * and then blocks on SDL's events. Each present() goes through open(), which loads SDL, starts it
 * and creates the window as far as still needed, and then show(), which scans the screen into
 * picture_ and has draw() stretch it. A failed open() is final for the object: nothing is drawn
 * from then on and wait_key() returns false. Built without the SDL2 headers, only the scale
 * arithmetic and a window_monitor() that gives null remain.
 */
#include "platform/host/window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef DOSV_HAVE_SDL2_HEADERS
#include <SDL.h>
#include <dlfcn.h>
#endif

namespace host {

// A desktop of 1920x1080 gives min(3, 2) = 2. One of 600x400 divides to 0 both ways, and the floor
// of 1 keeps the window at 640x480, larger than the desktop.
int WindowGeometry::scale_for(int desktop_width, int desktop_height) {
    return std::max(1, std::min(desktop_width / area_width, desktop_height / area_height));
}

#ifdef DOSV_HAVE_SDL2_HEADERS

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto frame_interval = std::chrono::milliseconds(16);

// The few SDL calls the window needs, looked up when it first opens.
struct Sdl {
    // Only this member starts with a value; the pointers below must not be called until load() has
    // returned true. decltype takes their types from the header without linking to SDL.
    void* library = nullptr;
    decltype(&SDL_Init) Init;
    decltype(&SDL_Quit) Quit;
    decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds;
    decltype(&SDL_CreateWindow) CreateWindow;
    decltype(&SDL_DestroyWindow) DestroyWindow;
    decltype(&SDL_GetWindowSurface) GetWindowSurface;
    decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface;
    decltype(&SDL_CreateRGBSurfaceWithFormat) CreateRGBSurfaceWithFormat;
    decltype(&SDL_FreeSurface) FreeSurface;
    decltype(&SDL_UpperBlit) UpperBlit;
    decltype(&SDL_PumpEvents) PumpEvents;
    decltype(&SDL_WaitEvent) WaitEvent;
    decltype(&SDL_RaiseWindow) RaiseWindow;
    decltype(&SDL_SetHint) SetHint;

    bool load() {
        library = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return false;
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(library, name));
            // One missing function fails the whole load, yet library stays set, so it is failed_
            // in open() that bars a later call through the gaps.
            ok = ok && fn;
        };
        get(Init, "SDL_Init");
        get(Quit, "SDL_Quit");
        get(GetDisplayUsableBounds, "SDL_GetDisplayUsableBounds");
        get(CreateWindow, "SDL_CreateWindow");
        get(DestroyWindow, "SDL_DestroyWindow");
        get(GetWindowSurface, "SDL_GetWindowSurface");
        get(UpdateWindowSurface, "SDL_UpdateWindowSurface");
        get(CreateRGBSurfaceWithFormat, "SDL_CreateRGBSurfaceWithFormat");
        get(FreeSurface, "SDL_FreeSurface");
        get(UpperBlit, "SDL_UpperBlit");
        get(PumpEvents, "SDL_PumpEvents");
        get(WaitEvent, "SDL_WaitEvent");
        get(RaiseWindow, "SDL_RaiseWindow");
        get(SetHint, "SDL_SetHint");
        return ok;
    }
};

// Keys that do not end a wait by themselves: with Shift+A, the wait runs on past Shift and ends at
// the A.
bool modifier_only(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE: return true;
    default: return false;
    }
}

class WindowMonitor : public platform::Monitor {
public:
    explicit WindowMonitor(std::string title) : title_(std::move(title)) {}
    // Destroying the window needs SDL's video system, so Quit comes last. If SDL never started, no
    // SDL function is called here.
    ~WindowMonitor() override {
        close();
        if (sdl_started_) sdl_.Quit();
    }

    void mode_set(const vga::Vga& vga) override {
        if (!vga.graphics()) {
            close();
            return;
        }
        next_frame_ = Clock::now() + frame_interval;  // a program done within a frame shows none
    }

    void frame_due(const vga::Vga& vga) override {
        if (!vga.graphics() || Clock::now() < next_frame_) return;
        present(vga);
    }

    void present(const vga::Vga& vga) override {
        // Set before drawing, so the time a frame takes counts towards the interval, and set even
        // when no window opens.
        next_frame_ = Clock::now() + frame_interval;
        if (!open()) return;
        show(vga);
    }

    bool wait_key(const vga::Vga& vga) override {
        present(vga);
        if (!window_) return false;
        SDL_Event e;
        // The pumping in show() only collects events, so a key pressed in the window before the
        // wait is still queued and ends it at once.
        while (sdl_.WaitEvent(&e)) {
            if (e.type == SDL_QUIT) return true;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
            if (e.type == SDL_KEYDOWN && !e.key.repeat && !modifier_only(e.key.keysym.sym)) return true;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) present(vga);
        }
        return true;  // the event queue is gone: nothing more can come
    }

private:
    bool open() {
        if (window_) return true;
        if (failed_) return false;
        failed_ = true;
        if (!sdl_.library && !sdl_.load()) return false;
        // Stays true through close(), so reopening after text mode skips this block. The hints
        // come before Init because SDL reads them while it starts.
        if (!sdl_started_) {
            sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C and SIGTERM stay what they are
            // A real display or none: never SDL's offscreen or dummy drivers, which would wait
            // for keys from a window nobody can see.
            sdl_.SetHint(SDL_HINT_VIDEODRIVER, std::getenv("DISPLAY") ? "x11,wayland" : "wayland,x11");
            // The window's own framebuffer: no GL context, for which SDL would make the window anew.
            sdl_.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            // A display server that is still starting may refuse the first connection.
            for (int attempt = 0; attempt < 3 && !sdl_started_; ++attempt) {
                // No pause before the first try, so a server that never answers adds at most 100
                // ms of sleep.
                if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                sdl_started_ = sdl_.Init(SDL_INIT_VIDEO) == 0;
            }
            if (!sdl_started_) return false;
        }
        SDL_Rect desktop{0, 0, WindowGeometry::area_width, WindowGeometry::area_height};
        sdl_.GetDisplayUsableBounds(0, &desktop);
        scale_ = WindowGeometry::scale_for(desktop.w, desktop.h);
        const int w = WindowGeometry::area_width * scale_, h = WindowGeometry::area_height * scale_;
        window_ =
            sdl_.CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
        if (!window_) return false;
        width_ = w;
        height_ = h;
        sdl_.RaiseWindow(window_);
        failed_ = false;
        return true;
    }

    void close() {
        // Sized for the window that is going; the next may open at another scale, and show() then
        // makes a new one.
        if (frame_) sdl_.FreeSurface(frame_);
        frame_ = nullptr;
        if (!window_) return;
        sdl_.DestroyWindow(window_);
        window_ = nullptr;
        sdl_.PumpEvents();  // lets the display see the window go
    }

    void show(const vga::Vga& vga) {
        vga.scan_out(picture_);
        // Asked for anew each frame, since SDL replaces the surface when the window changes size.
        // It belongs to the window and is not freed here.
        SDL_Surface* screen = sdl_.GetWindowSurface(window_);
        if (!screen) return;
        // Straight into the window when it takes our pixel format, else through a blit.
        const bool direct = screen->format->format == SDL_PIXELFORMAT_XRGB8888 && screen->w == width_ &&
                            screen->h == height_ && !SDL_MUSTLOCK(screen);
        if (direct) {
            draw(vga, screen);
        } else {
            if (!frame_) frame_ = sdl_.CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_XRGB8888);
            if (!frame_) return;
            draw(vga, frame_);
            sdl_.UpperBlit(frame_, nullptr, screen, nullptr);
        }
        sdl_.UpdateWindowSurface(window_);
        sdl_.PumpEvents();
    }

    void draw(const vga::Vga& vga, SDL_Surface* target) {
        const int w = target->w, h = target->h, sw = vga.width(), sh = vga.height();
        columns_.resize(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x) columns_[x] = WindowGeometry::source(x, sw, w);
        auto* pixels = static_cast<std::uint8_t*>(target->pixels);
        // No source row is -1, so the first row is always drawn. With 200 rows over 480, window
        // rows 0 to 5 take source rows 0, 0, 1, 1, 1, 2, and each repeat is copied from the row
        // above.
        int previous_source = -1;
        for (int y = 0; y < h; ++y) {
            // Rows may be padded, so they are stepped by pitch, in bytes, not by w * 4.
            auto* line = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * target->pitch);
            const int source_line = WindowGeometry::source(y, sh, h);
            if (source_line == previous_source) {
                std::memcpy(line, pixels + static_cast<std::ptrdiff_t>(y - 1) * target->pitch,
                            static_cast<std::size_t>(w) * 4);
                continue;
            }
            previous_source = source_line;
            const vga::Rgb* src = picture_.data() + static_cast<std::ptrdiff_t>(source_line) * sw;
            for (int x = 0; x < w; ++x) {
                const vga::Rgb c = src[columns_[x]];
                line[x] = std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
            }
        }
    }

    std::string title_;
    Sdl sdl_;
    bool sdl_started_ = false;
    bool failed_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* frame_ = nullptr;  // only for a window that takes another pixel format
    int width_ = 0, height_ = 0;
    int scale_ = 1;
    Clock::time_point next_frame_{};
    std::vector<vga::Rgb> picture_;
    std::vector<int> columns_;
};

}  // namespace

// Null means no monitor at all: without a display variable no object is made, and SDL is never
// loaded.
std::unique_ptr<platform::Monitor> window_monitor(const std::string& title) {
    const char* setting = std::getenv("DOSV_DISPLAY");
    if (setting && std::strcmp(setting, "none") == 0) return nullptr;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return nullptr;
    return std::make_unique<WindowMonitor>(title);
}

#else

std::unique_ptr<platform::Monitor> window_monitor(const std::string&) { return nullptr; }

#endif

}  // namespace host

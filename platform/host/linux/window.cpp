#include "platform/host/linux/window.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#ifdef DOSV_HAVE_SDL2_HEADERS
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/linux/library_calls.h"
#include "platform/host/linux/terminal.h"
#endif

#include "platform/host/core/frame_clock.h"
#include "platform/host/core/window_frame.h"

namespace host {

#ifdef DOSV_HAVE_SDL2_HEADERS

namespace {

// The few SDL calls the window needs, looked up when it first opens.
#define SDL_CALLS(X)                                              \
    X(Init, SDL_Init)                                             \
    X(Quit, SDL_Quit)                                             \
    X(GetDisplayUsableBounds, SDL_GetDisplayUsableBounds)         \
    X(CreateWindow, SDL_CreateWindow)                             \
    X(DestroyWindow, SDL_DestroyWindow)                           \
    X(GetWindowSurface, SDL_GetWindowSurface)                     \
    X(UpdateWindowSurface, SDL_UpdateWindowSurface)               \
    X(CreateRGBSurfaceWithFormat, SDL_CreateRGBSurfaceWithFormat) \
    X(FreeSurface, SDL_FreeSurface)                               \
    X(UpperBlit, SDL_UpperBlit)                                   \
    X(PumpEvents, SDL_PumpEvents)                                 \
    X(PollEvent, SDL_PollEvent)                                   \
    X(WaitEventTimeout, SDL_WaitEventTimeout)                     \
    X(EventState, SDL_EventState)                                 \
    X(GetWindowWMInfo, SDL_GetWindowWMInfo)                       \
    X(RaiseWindow, SDL_RaiseWindow)                               \
    X(SetHint, SDL_SetHint)                                       \
    X(SetWindowFullscreen, SDL_SetWindowFullscreen)               \
    X(GetWindowFlags, SDL_GetWindowFlags)                         \
    X(GetWindowBordersSize, SDL_GetWindowBordersSize)             \
    X(SetWindowSize, SDL_SetWindowSize)                           \
    X(SetWindowPosition, SDL_SetWindowPosition)                   \
    X(ShowWindow, SDL_ShowWindow)
struct Sdl {
    LIBRARY_CALLS(SDL_CALLS)
};

// The Xlib calls of the guard below, from the libX11 that SDL has loaded.
#define XLIB_CALLS(X)                        \
    X(SetErrorHandler, XSetErrorHandler)     \
    X(SetIOErrorHandler, XSetIOErrorHandler) \
    X(Sync, XSync)                           \
    X(InternAtom, XInternAtom)               \
    X(GetSelectionOwner, XGetSelectionOwner) \
    X(SendEvent, XSendEvent)                 \
    X(Flush, XFlush)                         \
    X(GetWindowProperty, XGetWindowProperty) \
    X(Free, XFree)
struct Xlib {
    LIBRARY_CALLS(XLIB_CALLS)
};

// Xlib ends the process on any error from the display server unless told
// otherwise. A window is a convenience: a refused request or a lost
// connection must not end the program, so the window notes it (one line on
// stderr, once) and gives up, and the keys come from the terminal again.
class X11Guard {
public:
    // Installs the handlers in the libX11 that SDL has loaded, if it has.
    void install(Display* display, Window window) {
        if (!x_.load("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) return;
        // Without the exit handler (libX11 < 1.7) Xlib exits on a lost connection anyway.
        decltype(&::XSetIOErrorExitHandler) set_io_error_exit;
        const bool io_error_exit = look_up(x_.library, "XSetIOErrorExitHandler", set_io_error_exit);
        ::dlclose(x_.library);  // SDL holds it loaded
        x_.SetErrorHandler(&on_error);
        if (io_error_exit) {
            x_.SetIOErrorHandler(&on_io_error);
            set_io_error_exit(display, &on_io_error_exit, nullptr);
        }
        display_ = display;
        window_ = window;
        current_ = this;
    }
    ~X11Guard() {
        if (current_ == this) current_ = nullptr;
    }

    // The frame the window manager will draw around the window, asked for before the window is shown
    // (_NET_REQUEST_FRAME_EXTENTS) so that its first size already leaves room for it, and waited for a
    // while. The answer is the window's _NET_FRAME_EXTENTS, which SDL reads as the window's borders.
    // Where no window manager runs, which would never answer, nothing is asked.
    void await_frame_extents() {
        if (!display_) return;
        char manager[24];  // the selection a window manager holds on its screen
        std::snprintf(manager, sizeof manager, "WM_S%d", DefaultScreen(display_));
        if (x_.GetSelectionOwner(display_, x_.InternAtom(display_, manager, False)) == None) return;
        const Atom extents = x_.InternAtom(display_, "_NET_FRAME_EXTENTS", False);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window_;
        request.xclient.message_type = x_.InternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        x_.SendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                     &request);
        x_.Flush(display_);
        auto answered = [&] {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* value = nullptr;
            if (x_.GetWindowProperty(display_, window_, extents, 0, 4, False, AnyPropertyType, &type, &format, &items,
                                     &left, &value) != Success)
                return false;
            if (value) x_.Free(value);
            return type != None;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!answered() && !window_gone() && std::chrono::steady_clock::now() < deadline) {
            pollfd display{connection(), POLLIN, 0};
            ::poll(&display, 1, 10);
        }
    }

    // Takes the answers to every request sent so far, while these handlers are in place: SDL puts
    // Xlib's own, fatal, handler back before it closes the connection.
    void settle() {
        if (display_ && !connection_lost_) x_.Sync(display_, False);
    }

    int connection() const { return display_ && !connection_lost_ ? ConnectionNumber(display_) : -1; }
    bool window_gone() const { return window_gone_ || connection_lost_; }
    bool connection_lost() const { return connection_lost_; }  // no X call may be made any more
    void destroyed(Window w) {
        if (w == window_ && !window_gone_) {
            window_gone_ = true;
            note("the window was closed from outside");
        }
    }

private:
    static int on_error(Display*, XErrorEvent* e) {
        if (!current_) return 0;
        const bool ours =
            e->resourceid == current_->window_ && (e->error_code == BadWindow || e->error_code == BadDrawable);
        if (ours) current_->window_gone_ = true;
        char what[96];
        std::snprintf(what, sizeof what, "the display refused a request (X error %d, request %d)", e->error_code,
                      e->request_code);
        current_->note(what);
        return 0;
    }
    static int on_io_error(Display*) {
        if (current_) {
            current_->connection_lost_ = true;
            current_->note("the connection to the display was lost");
        }
        return 0;
    }
    static void on_io_error_exit(Display*, void*) {}  // returning leaves the connection dead, the process alive

    void note(const char* what) {
        if (noted_) return;
        noted_ = true;
        std::fprintf(stderr, "window: %s; keys come from the terminal\n", what);
    }

    static inline X11Guard* current_ = nullptr;
    Xlib x_;
    Display* display_ = nullptr;
    Window window_ = 0;
    bool window_gone_ = false;
    bool connection_lost_ = false;
    bool noted_ = false;
};

// Where no session bus is set, SDL's start would have libdbus start one for the display
// (dbus-launch --autolaunch), which outlives the program and keeps the next one waiting. A viewer
// needs no session bus: with no address and no bus of the user's at $XDG_RUNTIME_DIR/bus, an address
// no bus has makes libdbus give up at once.
void keep_dbus_from_autolaunching() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus;
    if (runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) &&
        bus.st_uid == ::getuid())
        return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

bool modifier_only(SDL_Keycode key) {
    for (SDL_Keycode modifier : {SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT, SDLK_RALT, SDLK_LGUI,
                                 SDLK_RGUI, SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK, SDLK_MODE})
        if (key == modifier) return true;
    return false;
}

// The emulated PC's own keys, which switch full screen and are not the program's.
bool full_screen_key(const SDL_KeyboardEvent& key) {
    return key.keysym.sym == SDLK_F11 ||
           ((key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT));
}

class WindowMonitor : public platform::Monitor {
public:
    WindowMonitor(const Settings& settings, std::string title, std::string video_drivers,
                  std::unique_ptr<platform::Monitor> fallback)
        : settings_(settings),
          title_(std::move(title)),
          video_drivers_(std::move(video_drivers)),
          fallback_(std::move(fallback)) {}
    ~WindowMonitor() override {
        close();
        x11_.settle();
        if (sdl_started_ && !x11_.connection_lost()) sdl_.Quit();
    }

    void mode_set(const vga::Vga& vga) override {
        if (fallen_back()) return fallback_->mode_set(vga);
        if (!vga.graphics()) return close();
        clock_.mode_set();
    }

    void frame_due(const vga::Vga& vga) override {
        if (fallen_back()) return fallback_->frame_due(vga);
        if (vga.graphics() && clock_.due()) present(vga);
    }

    void present(const vga::Vga& vga) override {
        clock_.shown();
        forget_lost_window();
        if (open()) {
            show(vga);
        } else if (fallen_back()) {
            fallback_->present(vga);
        }
    }

    bool wait_key(const vga::Vga& vga) override {
        present(vga);
        if (fallen_back()) return fallback_->wait_key(vga);
        std::optional<RawTerminal> raw;  // a key typed on the terminal ends the wait too, and stays there
        if (keys_from_terminal()) raw.emplace();
        while (window_ && !x11_.window_gone()) {
            SDL_Event e;
            while (!x11_.window_gone() && sdl_.PollEvent(&e)) {
                const bool key = e.type == SDL_KEYDOWN && !e.key.repeat;
                if (key && full_screen_key(e.key)) {
                    toggle_full_screen();
                } else if (e.type == SDL_QUIT || (key && !modifier_only(e.key.keysym.sym))) {
                    return true;
                } else if (e.type == SDL_WINDOWEVENT) {
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        present(vga);
                } else if (e.type == SDL_SYSWMEVENT && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
                           e.syswm.msg->msg.x11.event.type == DestroyNotify) {
                    x11_.destroyed(e.syswm.msg->msg.x11.event.xdestroywindow.window);
                }
            }
            if (!x11_.window_gone() && wait_for_events(raw.has_value())) {
                std::uint8_t key;
                read_key(STDIN_FILENO, key);
                return true;  // a key on the terminal, or the end of its input
            }
        }
        forget_lost_window();
        if (fallen_back()) return fallback_->wait_key(vga);
        return false;  // no window: the keyboard has the key
    }

private:
    // Sleeps until the display has something to say, or the terminal a key (then true). Not
    // SDL_WaitEvent: on X11 it wakes itself through a second connection that can still be sending
    // to the window after the window has gone.
    bool wait_for_events(bool terminal_keys) {
        pollfd watched[2] = {{x11_.connection(), POLLIN, 0}, {terminal_keys ? STDIN_FILENO : -1, POLLIN, 0}};
        if (watched[0].fd >= 0 || terminal_keys) {
            ::poll(watched, 2, 100);
        } else {
            sdl_.WaitEventTimeout(nullptr, 100);
        }
        return terminal_keys && (watched[1].revents & (POLLIN | POLLHUP | POLLERR));
    }

    bool fallen_back() const { return failed_ && !window_ && fallback_; }

    void toggle_full_screen() {
        const bool full = sdl_.GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
        sdl_.SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    void forget_lost_window() {
        if (!window_ || !x11_.window_gone()) return;
        failed_ = true;  // no second window: the display has failed once
        close();
    }

    bool start_sdl() {
        if (!sdl_.load("libSDL2-2.0.so.0")) return false;
        sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C and SIGTERM stay what they are
        // A real display or none: never SDL's offscreen or dummy drivers, which would wait
        // for keys from a window nobody can see.
        sdl_.SetHint(SDL_HINT_VIDEODRIVER, video_drivers_.c_str());
        // The window's own framebuffer: no GL context, for which SDL would make the window anew.
        sdl_.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        keep_dbus_from_autolaunching();
        // A display server that is still starting may refuse the first connection.
        for (int attempt = 0; attempt < 3 && !sdl_started_; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sdl_started_ = sdl_.Init(SDL_INIT_VIDEO) == 0;
        }
        return sdl_started_;
    }

    bool open() {
        if (window_) return true;
        if (failed_) return false;
        failed_ = true;
        if (!sdl_started_ && !start_sdl()) return false;
        SDL_Rect desktop{0, 0, WindowGeometry::area_width, WindowGeometry::area_height};
        sdl_.GetDisplayUsableBounds(0, &desktop);
        const WindowGeometry::Rect usable{desktop.x, desktop.y, desktop.w, desktop.h};
        const WindowGeometry::Rect first = WindowGeometry::opening(usable, {0, 0, 0, 0}, settings_);
        window_ = sdl_.CreateWindow(title_.c_str(), first.x, first.y, first.width, first.height,
                                    SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!window_) return false;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (sdl_.GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
            x11_.install(info.info.x11.display, info.info.x11.window);
            sdl_.EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // to see the window destroyed from outside
            x11_.await_frame_extents();
        }
        const WindowGeometry::Borders frame = fit(usable);
        sdl_.ShowWindow(window_);
        if (borders() != frame) fit(usable);  // a window manager that told nothing before has drawn its frame now
        sdl_.RaiseWindow(window_);
        failed_ = false;
        return true;
    }

    WindowGeometry::Borders borders() {
        sdl_.PumpEvents();  // takes the frame's extents, if they have come
        WindowGeometry::Borders b{0, 0, 0, 0};
        return sdl_.GetWindowBordersSize(window_, &b.top, &b.left, &b.bottom, &b.right) == 0
                   ? b
                   : WindowGeometry::Borders{};
    }

    // The window's size and place in the usable area with the frame the window manager adds.
    WindowGeometry::Borders fit(const WindowGeometry::Rect& usable) {
        const WindowGeometry::Borders frame = borders();
        const WindowGeometry::Rect inside = WindowGeometry::opening(usable, frame, settings_);
        sdl_.SetWindowSize(window_, inside.width, inside.height);
        sdl_.SetWindowPosition(window_, inside.x, inside.y);
        return frame;
    }

    void close() {
        if (frame_) sdl_.FreeSurface(frame_);
        frame_ = nullptr;
        if (window_ && !x11_.connection_lost()) {  // with the connection lost, SDL would wait for replies forever
            sdl_.DestroyWindow(window_);
            sdl_.PumpEvents();  // lets the display see the window go
        }
        window_ = nullptr;
    }

    void show(const vga::Vga& vga) {
        SDL_Surface* screen = sdl_.GetWindowSurface(window_);
        if (!screen) return;
        // Straight into the window when it takes our pixel format, else through a blit.
        SDL_Surface* target = screen;
        if (screen->format->format != SDL_PIXELFORMAT_XRGB8888 || SDL_MUSTLOCK(screen)) {
            if (frame_ && (frame_->w != screen->w || frame_->h != screen->h)) {
                sdl_.FreeSurface(frame_);
                frame_ = nullptr;
            }
            if (!frame_)
                frame_ = sdl_.CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_XRGB8888);
            if (!frame_) return;
            target = frame_;
        }
        drawing_.draw(vga, static_cast<std::uint8_t*>(target->pixels), target->w, target->h, target->pitch);
        if (target != screen) sdl_.UpperBlit(target, nullptr, screen, nullptr);
        sdl_.UpdateWindowSurface(window_);
        sdl_.PumpEvents();
    }

    const Settings settings_;
    std::string title_;
    std::string video_drivers_;
    std::unique_ptr<platform::Monitor> fallback_;
    Sdl sdl_;
    X11Guard x11_;
    bool sdl_started_ = false;
    bool failed_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* frame_ = nullptr;  // only for a window that takes another pixel format
    FrameClock clock_;
    WindowFrame drawing_;
};

}  // namespace

std::unique_ptr<platform::Monitor> window_monitor(const Settings& settings, const std::string& title,
                                                  const std::string& video_drivers,
                                                  std::unique_ptr<platform::Monitor> fallback) {
    return std::make_unique<WindowMonitor>(settings, title, video_drivers, std::move(fallback));
}

#else

std::unique_ptr<platform::Monitor> window_monitor(const Settings&, const std::string&, const std::string&,
                                                  std::unique_ptr<platform::Monitor> fallback) {
    return fallback;
}

#endif

}  // namespace host

// Closes an X11 window from outside.
//   x11_close WINDOW_ID            asks it to close, as a window manager does when its close
//                                  button is clicked: a WM_DELETE_WINDOW message
//   x11_close --destroy WINDOW_ID  destroys it, as a misbehaving client could
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool destroy = argc == 3 && std::strcmp(argv[1], "--destroy") == 0;
    if (argc != 2 && !destroy) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Window window = std::strtoul(argv[argc - 1], nullptr, 0);
    if (destroy) {
        XDestroyWindow(display, window);
    } else {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &e);
    }
    XCloseDisplay(display);
    return 0;
}

// Time from the start of a program to its first window on the X display:
//   first_frame COMMAND [ARGS...]  ->  "<milliseconds to MapNotify>"
// The window opens at the first frame presented, which is shown at once.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {
double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double mapped = -1;
    while (mapped < 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MapNotify) mapped = now_ms() - start;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("%.3f\n", mapped);
    XCloseDisplay(display);
    return 0;
}

// The host side of the console and the key wait: a terminal is shown text in
// its own character set, and the key wait takes Ctrl+C as a key.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <png.h>

#include "platform/host/snapshot.h"
#include "platform/host/window.h"
#include "support.h"
#include "viewer/kalve.h"

extern char** environ;

namespace {

struct PtyRun {
    int master = -1;
    pid_t pid = -1;
};

// Starts a program with a terminal as standard input, output and error.
PtyRun start_on_terminal(const std::vector<std::string>& args) {
    PtyRun p;
    int slave = -1;
    if (::openpty(&p.master, &slave, nullptr, nullptr, nullptr) != 0) return p;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    posix_spawn_file_actions_addclose(&actions, p.master);
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"DOSV_DISPLAY=none", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    return p;
}

std::string read_all(int fd) {
    std::string s;
    char buf[1024];
    pollfd pfd{fd, POLLIN, 0};
    while (::poll(&pfd, 1, 2000) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

int wait_exit(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

std::string without_cr(std::string s) {
    std::erase(s, '\r');
    return s;
}

TEST(Terminal, shows_the_text_in_the_terminal_character_set) {
    PtyRun p = start_on_terminal({test::built("VELDRAN"), "/no/such/file", "x.bmp"});
    ASSERT_GE(p.pid, 0);
    const std::string shown = read_all(p.master);
    EXPECT_EQ(wait_exit(p.pid), 1);
    EXPECT_EQ(without_cr(shown), "ファイルが見つかりません\n");
    ::close(p.master);
}

TEST(Terminal, ctrl_c_is_a_key_at_the_key_wait) {
    test::TempDir dir;
    const std::string file = dir.write("p.sc8", test::noise(54279, 1));
    PtyRun p = start_on_terminal({test::built("kalve"), file, "-9"});
    ASSERT_GE(p.pid, 0);
    bool raw = false;  // the terminal goes raw when the key wait begins
    for (int i = 0; i < 500 && !raw; ++i) {
        termios t;
        raw = ::tcgetattr(p.master, &t) == 0 && !(t.c_lflag & ISIG);
        if (!raw) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(raw);
    const char ctrl_c = 0x03;
    ASSERT_EQ(::write(p.master, &ctrl_c, 1), 1);
    EXPECT_EQ(wait_exit(p.pid), 0);
    termios after;
    ASSERT_EQ(::tcgetattr(p.master, &after), 0);
    EXPECT_TRUE(after.c_lflag & ISIG) << "the terminal is restored after the wait";
    ::close(p.master);
}

TEST(WindowGeometry, whole_scale_and_centre_sampling) {
    using host::WindowGeometry;
    EXPECT_EQ(WindowGeometry::scale_for(1280, 1024), 2);
    EXPECT_EQ(WindowGeometry::scale_for(1920, 1080), 2);
    EXPECT_EQ(WindowGeometry::scale_for(2560, 1440), 3);
    EXPECT_EQ(WindowGeometry::scale_for(800, 600), 1);
    EXPECT_EQ(WindowGeometry::scale_for(320, 200), 1);
    // 480 lines over 960: each line twice; 200 lines over 480: 2.4 window lines a line.
    EXPECT_EQ(WindowGeometry::source(0, 480, 960), 0);
    EXPECT_EQ(WindowGeometry::source(1, 480, 960), 0);
    EXPECT_EQ(WindowGeometry::source(959, 480, 960), 479);
    EXPECT_EQ(WindowGeometry::source(1, 200, 480), 0);
    EXPECT_EQ(WindowGeometry::source(2, 200, 480), 1);
    EXPECT_EQ(WindowGeometry::source(4, 200, 480), 1);
    EXPECT_EQ(WindowGeometry::source(5, 200, 480), 2);
    EXPECT_EQ(WindowGeometry::source(479, 200, 480), 199);
}

}  // namespace

namespace {

// The snapshot PNG decoded, as 8-bit RGB; `palette` says whether the file is a palette picture.
test::Screen decode_png(const std::string& path, bool& palette) {
    test::Screen s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return s;
    palette = image.format & PNG_FORMAT_FLAG_COLORMAP;
    image.format = PNG_FORMAT_RGB;
    s.width = static_cast<int>(image.width);
    s.height = static_cast<int>(image.height);
    s.pixels.resize(static_cast<std::size_t>(s.width) * s.height);
    if (!png_image_finish_read(&image, nullptr, s.pixels.data(), 0, nullptr)) s.pixels.clear();
    return s;
}

}  // namespace

// The snapshot is a palette PNG; decoded, it is scan-out's picture, pixel for pixel.
TEST(Snapshot, decodes_to_the_screen_of_every_view) {
    const std::pair<const char*, const char*> views[] = {{"IMAGE01.SC5", "-5"}, {"IMAGE01.SC7", "-7"},
                                                         {"IMAGE01.SC8", "-8"}, {"IMAGE01.SC8", "-9"},
                                                         {"IMAGE01.SC8", "-0"}, {"PALETTE.SC8", "-1"}};
    test::TempDir dir;
    for (const auto& [file, option] : views) {
        const std::string shot = dir.path(std::string(file) + option + ".png").string();
        const std::string input = (test::samples_dir() / file).string();
        platform::Devices devices;
        devices.key_wait_hooks.push_back(host::snapshot(shot, {input, option}));
        test::Screen screen;
        struct Recorder : platform::KeyWaitHook {
            explicit Recorder(test::Screen& screen_) : s(screen_) {}
            void key_wait(const vga::Vga& v) override {
                s.width = v.width();
                s.height = v.height();
                v.scan_out(s.pixels);
            }
            test::Screen& s;
        };
        devices.key_wait_hooks.push_back(std::make_unique<Recorder>(screen));
        platform::Machine machine(std::move(devices));
        machine.run(kalve::main_routine, {"kalve", input, option});
        bool palette = false;
        EXPECT_TRUE(test::same_picture(screen, decode_png(shot, palette), std::string("snapshot ") + file + option));
        EXPECT_TRUE(palette) << file << option;
    }
}

// The host side of the console and the key wait: a terminal is shown text in
// its own character set, and the key wait takes Ctrl+C as a key.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <tuple>
#include <thread>

#include <png.h>

#include "platform/host/posix/snapshot_file.h"
#include "platform/host/linux/terminal.h"
#include "platform/host/linux/terminal_picture.h"
#include "platform/host/linux/window.h"
#include "support.h"
#include "viewer/kalve.h"

// Programs are run on a pseudo-terminal and judged by what they print, how they exit and what they
// do to the terminal's settings. A test starts one with start_on_terminal, checks the pid, talks
// to it through the master side, reaps it with wait_exit and closes the master itself. The key
// reader is fed through plain pipes, and the geometry is checked against tables of worked numbers.
// The snapshot test runs the viewer through a platform::Machine instead and compares the PNG it
// leaves with the screen recorded at the key wait.
extern char** environ;

namespace {

// The pid stays -1 when no terminal or no process could be had, so a test asserts it before
// anything else. Nothing here closes the master: that is left to the test.
struct PtyRun {
    int master = -1;
    pid_t pid = -1;
};

// Starts a program with a terminal as standard input, output and error.
PtyRun start_on_terminal(const std::vector<std::string>& args,
                         std::vector<std::string> env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"}) {
    PtyRun p;
    int slave = -1;
    if (::openpty(&p.master, &slave, nullptr, nullptr, nullptr) != 0) return p;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the slave as its descriptors 0 to 2 and gives up its copy of the master,
    // which would otherwise keep the terminal's other end open after the test closes its own.
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    posix_spawn_file_actions_addclose(&actions, p.master);
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Added before the pointers are taken: a later push_back could move the strings and leave envp
    // dangling. The child sees only these variables, nothing of the test's own environment.
    env.push_back("DOSV_DISPLAY=none");
    env.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn returns its error instead of setting errno, and the pid is not to be relied on
    // after a failure, hence the reset to -1.
    if (posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    return p;
}

// Collects output until the terminal hangs up or stays silent for two seconds; the limit is for
// each wait, not for the whole. On Linux, reading a master whose slave is closed everywhere fails
// with EIO, so a negative count is the usual end here. That needs the parent's own slave closed,
// as start_on_terminal does.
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

// Polls for up to 500 times 10 ms, about five seconds, so that a hung program fails the test
// instead of stopping it. An exit code is 0 to 255, so 1000 (ended by a signal) and -1 (killed
// here after the time-out) cannot be taken for one. The child is reaped on the way out, so a pid
// is good for one call.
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

// The terminal turns each \n written to it into \r\n; dropping the \r lets the text be compared as
// the program wrote it.
std::string without_cr(std::string s) {
    std::erase(s, '\r');
    return s;
}

TEST(Terminal, shows_the_text_in_the_terminal_character_set) {
    PtyRun p = start_on_terminal({test::built("VELDRAN"), "/no/such/file", "x.bmp"});
    ASSERT_GE(p.pid, 0);
    // Read before waiting: a program that fills the terminal's buffer would block and never exit.
    const std::string shown = read_all(p.master);
    EXPECT_EQ(wait_exit(p.pid), 1);
    EXPECT_EQ(without_cr(shown), "ファイルが見つかりません\n");
    ::close(p.master);
}

// Needs a Latin-1 locale, which is built in the temporary directory, so nothing has to be
// installed on the system; where that fails the test is skipped.
TEST(Terminal, shows_what_the_character_set_cannot_as_a_replacement_mark) {
    test::TempDir dir;
    const std::string locales = dir.path("locales").string();
    const std::string make = "localedef -i en_US -f ISO-8859-1 " + locales + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    if (::mkdir(locales.c_str(), 0755) != 0 || std::system(make.c_str()) != 0) GTEST_SKIP() << "no localedef";
    // This list replaces the default one whole. An LC_ALL=C.UTF-8 left in it would override LANG,
    // and the text would come out as UTF-8.
    PtyRun p = start_on_terminal({test::built("VELDRAN"), "/no/such/file", "x.bmp"},
                                 {"LOCPATH=" + locales, "LANG=en_US.ISO-8859-1"});
    ASSERT_GE(p.pid, 0);
    const std::string shown = read_all(p.master);
    EXPECT_EQ(wait_exit(p.pid), 1);
    // The message has 12 characters but 36 bytes in UTF-8, so a mark for each byte would show as
    // 36.
    EXPECT_EQ(without_cr(shown), "????????????\n") << "one mark for each character";
    ::close(p.master);
}

// Each case puts a key's bytes and then a z into a pipe and reads two keys. The z comes out second
// only if the first read took the whole sequence: stopping inside F5's "\x1b[15~" after the 1
// would give '5' next. Sequences count as key 0, a UTF-8 character as its first byte.
TEST(Terminal, a_key_is_read_whole) {
    const struct {
        const char* bytes;
        std::uint8_t key;
        const char* what;
    } cases[] = {
        {"a", 'a', "a character"},
        {"\x03", 0x03, "Ctrl+C"},
        {"\x1b", 0x1B, "a lone Esc, after the time-out"},
        {"\x1b[A", 0, "an arrow"},
        {"\x1b[15~", 0, "F5"},
        {"\x1b[1;5C", 0, "Ctrl+Right"},
        {"\x1bOP", 0, "F1 as SS3"},
        {"\x1b[[A", 0, "the Linux console's F1"},
        {"\x1bx", 0, "Alt+x"},
        {"\xc3\xa9", 0xC3, "a UTF-8 character"},
        {"\xe3\x81\x82", 0xE3, "a three-byte UTF-8 character"},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const std::string bytes = c.bytes;
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // The next key: sent with the bytes, except after a lone Esc, which is one with nothing soon after it.
        const bool lone_escape = bytes == "\x1b";
        if (!lone_escape) {
            ASSERT_EQ(::write(fds[1], "z", 1), 1);
        }
        // No case expects 0xFF, so a key left unset shows up as a mismatch.
        std::uint8_t key = 0xFF, next = 0xFF;
        EXPECT_TRUE(host::read_key(fds[0], key)) << c.what;
        EXPECT_EQ(key, c.key) << c.what;
        // Sent only once the Esc has been returned; any sooner and the two bytes would read as
        // Alt+z, key 0, like the Alt+x case.
        if (lone_escape) {
            ASSERT_EQ(::write(fds[1], "z", 1), 1);
        }
        EXPECT_TRUE(host::read_key(fds[0], next)) << c.what;
        EXPECT_EQ(next, 'z') << c.what << ": the next key is whole";
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // With the write end closed and nothing written, the read meets the end of the input at once,
    // and read_key has to report that instead of a key.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    std::uint8_t key;
    EXPECT_FALSE(host::read_key(fds[0], key)) << "the end of the input";
    ::close(fds[0]);
}

TEST(Terminal, ctrl_c_is_a_key_at_the_key_wait) {
    test::TempDir dir;
    const std::string file = dir.write("p.sc8", test::noise(54279, 1));
    PtyRun p = start_on_terminal({test::built("kalve"), file, "-9"});
    ASSERT_GE(p.pid, 0);
    bool raw = false;  // the terminal goes raw when the key wait begins
    // On Linux the master shows the slave's settings, so the test can watch from outside for ISIG
    // to go off. Until then the terminal would take the 0x03 for its interrupt character and not
    // pass it on as input.
    for (int i = 0; i < 500 && !raw; ++i) {
        termios t;
        raw = ::tcgetattr(p.master, &t) == 0 && !(t.c_lflag & ISIG);
        if (!raw) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(raw);
    const char ctrl_c = 0x03;
    ASSERT_EQ(::write(p.master, &ctrl_c, 1), 1);
    // A program ended by a signal would give 1000 here; 0 means that the byte was read and the
    // program finished normally.
    EXPECT_EQ(wait_exit(p.pid), 0);
    termios after;
    ASSERT_EQ(::tcgetattr(p.master, &after), 0);
    EXPECT_TRUE(after.c_lflag & ISIG) << "the terminal is restored after the wait";
    ::close(p.master);
}

// The scale is the largest whole multiple of 640x480 that fits, but at least 1: 1920x1080 allows 3
// across and 2 down, so 2, and 320x200 still gives 1.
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

// Scale 0 marks a picture not drawn at a whole scale of 2 or more, even 640x480 at its own size.
// Spare room is halved and rounded down: 300x400 holds 300x225, and 175 / 2 puts it at 87.
TEST(WindowGeometry, the_picture_in_any_window_size) {
    using host::WindowGeometry;
    const struct {
        int width, height;
        WindowGeometry::Placement placement;
    } cases[] = {
        {1280, 960, {0, 0, 1280, 960, 2}},     // a whole scale, filled
        {1920, 1080, {320, 60, 1280, 960, 2}},  // the largest whole scale, centred
        {1366, 768, {171, 0, 1024, 768, 0}},    // no whole scale of 2: the largest 4:3, sharply
        {800, 700, {0, 50, 800, 600, 0}},
        {640, 480, {0, 0, 640, 480, 0}},
        {300, 400, {0, 87, 300, 225, 0}},  // smaller than the picture
    };
    for (const auto& c : cases) {
        const WindowGeometry::Placement p = WindowGeometry::place(c.width, c.height);
        EXPECT_EQ(std::tie(p.x, p.y, p.width, p.height, p.scale),
                  std::tie(c.placement.x, c.placement.y, c.placement.width, c.placement.height, c.placement.scale))
            << c.width << "x" << c.height;
    }
    // The window opens at a whole scale where 2 fits, else as large as the desktop allows at 4:3.
    EXPECT_EQ(WindowGeometry::initial(1280, 1024).width, 1280);
    // 738 lines at 4:3 make 984 columns.
    EXPECT_EQ(WindowGeometry::initial(1366, 738).width, 984);
    EXPECT_EQ(WindowGeometry::initial(1366, 738).height, 738);
    // The width does not go below 640, even on a desktop narrower than that.
    EXPECT_EQ(WindowGeometry::initial(600, 400).width, 640);
}

TEST(WindowGeometry, sharp_scaling_blends_only_at_pixel_edges) {
    using host::WindowGeometry;
    // 320 pixels over 800: prescaled by 3 to 960, then linearly; inside a prescaled pixel nothing blends.
    const WindowGeometry::Blend inside = WindowGeometry::sharp(0, 320, 800);
    EXPECT_EQ(std::tie(inside.first, inside.second, inside.weight), std::make_tuple(0, 0, 0));
    // Window pixel 2 has its centre at 2.5 * 960 / 800 - 0.5 = 2.5 among the prescaled pixels,
    // halfway between 2 and 3. These belong to source pixels 0 and 1, so the weight is a half, 128
    // of 256.
    const WindowGeometry::Blend edge = WindowGeometry::sharp(2, 320, 800);
    EXPECT_EQ(std::tie(edge.first, edge.second, edge.weight), std::make_tuple(0, 1, 128));
    // The last pixel lies between prescaled 958 and 959, both of source pixel 319; the second
    // index must not run on to 320.
    const WindowGeometry::Blend last = WindowGeometry::sharp(799, 320, 800);
    EXPECT_EQ(std::tie(last.first, last.second), std::make_tuple(319, 319));
    // At a whole scale it is exactly the nearest pixel.
    for (int d = 0; d < 1280; ++d) {
        const WindowGeometry::Blend b = WindowGeometry::sharp(d, 640, 1280);
        ASSERT_EQ(b.first, d / 2);
        ASSERT_EQ(b.weight, 0);
    }
}

TEST(TerminalFit, four_by_three_in_whole_cells_centred) {
    const struct {
        int columns, rows, cell_width, cell_height;
        host::TerminalFit fit;
    } cases[] = {
        {100, 40, 16, 32, {100, 38, 0, 1}},  // width-bound
        {80, 24, 10, 20, {64, 24, 8, 0}},    // height-bound
        {200, 50, 8, 16, {133, 50, 33, 0}},
        {1, 1, 10, 20, {1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        const host::TerminalFit f = host::TerminalFit::of(c.columns, c.rows, c.cell_width, c.cell_height);
        EXPECT_EQ(std::tie(f.columns, f.rows, f.left, f.top), std::tie(c.fit.columns, c.fit.rows, c.fit.left, c.fit.top))
            << c.columns << "x" << c.rows;
    }
}

// What a terminal answers the kitty graphics query and the primary device attributes with: what it
// draws, and what else was read meanwhile (keys typed), which stays a key.
TEST(TerminalPicture, the_answers_say_what_the_terminal_draws) {
    using host::TerminalPicture;
    const struct {
        const char* bytes;
        TerminalPicture picture;
        const char* keys;
    } cases[] = {
        {"\033[?63;1;2;4;6;9;15;16;22;28c", TerminalPicture::sixel, ""},  // xterm -ti vt340
        {"\033[?62;4c", TerminalPicture::sixel, ""},
        {"\033[?1;2c", TerminalPicture::automatic, ""},                    // tmux
        {"\033[?64;14;44c", TerminalPicture::automatic, ""},               // 14 and 44 are not 4
        {"\033_Gi=31;OK\033\\\033[?62;22c", TerminalPicture::kitty, ""},
        {"\033_Gi=31;ENOTSUPPORTED\033\\\033[?62c", TerminalPicture::automatic, ""},
        {"x\033[?1;2cy", TerminalPicture::automatic, "xy"},
        {"q", TerminalPicture::automatic, "q"},  // no answer at all
        {"", TerminalPicture::automatic, ""},
    };
    for (const auto& c : cases) {
        // Printed escaped, so that a failure does not send the raw sequences to the terminal
        // running the tests.
        EXPECT_EQ(host::picture_from_answers(c.bytes), c.picture) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(host::without_answers(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace

namespace {

// The snapshot PNG decoded, as 8-bit RGB; `palette` says whether the file is a palette picture.
test::Screen decode_png(const std::string& path, bool& palette) {
    // A file that cannot be opened gives this screen back as it is, with `palette` untouched; one
    // that fails while decoding keeps its size but loses its pixels.
    test::Screen s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return s;
    // Taken before the next line asks for RGB, which overwrites the file's own format.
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
        // The option is part of the name because IMAGE01.SC8 is shown in three ways, each needing
        // its own snapshot.
        const std::string shot = dir.path(std::string(file) + option + ".png").string();
        const std::string input = (test::samples_dir() / file).string();
        platform::Devices devices;
        devices.key_wait_hooks.push_back(host::snapshot(host::posix_snapshot_file(shot, {input, option})));
        test::Screen screen;
        // Copies the screen out while the machine waits for a key, since the machine's display is
        // only handed over there. It holds a reference, so `screen` is declared before the machine
        // and outlives it.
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
        // decode_png sets `palette` while this line's arguments are evaluated, so the check below
        // has to come after it.
        EXPECT_TRUE(test::same_picture(screen, decode_png(shot, palette), std::string("snapshot ") + file + option));
        EXPECT_TRUE(palette) << file << option;
    }
}

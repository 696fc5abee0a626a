// The Linux host's terminal: text shown in the terminal's own character set,
// the key wait's keys (Ctrl+C one of them), where a picture goes in the
// terminal's cells and what the terminal's answers say it can draw.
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
#include <thread>
#include <tuple>

#include "platform/host/linux/terminal.h"
#include "platform/host/linux/terminal_picture.h"
#include "support.h"

extern char** environ;

namespace {

// A pid of -1 means that no program was started. Otherwise the caller owns both members: it waits
// for the process and closes the master side.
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
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    posix_spawn_file_actions_addclose(&actions, p.master);
    // `posix_spawn` takes pointers to writable strings, so the arguments are copied, and the
    // copies must outlive the call.
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // These are added before any pointer is taken, since growing `env` may move its strings. The
    // list replaces the test's own environment, so the locale of the machine running the tests has
    // no influence.
    env.push_back("DOSV_DISPLAY=none");
    env.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // `posix_spawn` returns an error number and leaves the pid unspecified on failure, hence the
    // explicit -1.
    if (posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    return p;
}

// Reads until the program has closed its side, which on Linux makes the read on the master fail,
// or until two seconds pass without output, so a program that hangs cannot hang the test. Call it
// before `wait_exit`, as a program with a full terminal buffer would block instead of exiting.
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

// Polls for about five seconds, 500 times 10 ms. It returns the exit code, 1000 for a process
// ended by a signal, which no exit code can equal, or -1 when time runs out and the process has
// been killed and reaped.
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

// The terminal's output processing turns each line feed into a carriage return and a line feed.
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

TEST(Terminal, shows_what_the_character_set_cannot_as_a_replacement_mark) {
    test::TempDir dir;
    const std::string locales = dir.path("locales").string();
    // The locale is compiled into the temporary directory and found through LOCPATH, so it need
    // not be installed. Where it cannot be built the test is skipped.
    const std::string make = "localedef -i en_US -f ISO-8859-1 " + locales + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    if (::mkdir(locales.c_str(), 0755) != 0 || std::system(make.c_str()) != 0) GTEST_SKIP() << "no localedef";
    PtyRun p = start_on_terminal({test::built("VELDRAN"), "/no/such/file", "x.bmp"},
                                 {"LOCPATH=" + locales, "LANG=en_US.ISO-8859-1"});
    ASSERT_GE(p.pid, 0);
    const std::string shown = read_all(p.master);
    EXPECT_EQ(wait_exit(p.pid), 1);
    // The message has twelve characters of three UTF-8 bytes each, so a mark for each byte would
    // give 36.
    EXPECT_EQ(without_cr(shown), "????????????\n") << "one mark for each character";
    ::close(p.master);
}

TEST(Terminal, a_key_is_read_whole) {
    // Key 0 is expected for sequences that stand for no single character. They still have to be
    // consumed to the end: if `"\x1b[15~"` were read only in part, its remaining bytes would turn
    // up as the next key instead of `z`.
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
        // No case expects FFh, so a key that `read_key` leaves unset fails the comparison.
        std::uint8_t key = 0xFF, next = 0xFF;
        EXPECT_TRUE(host::read_key(fds[0], key)) << c.what;
        EXPECT_EQ(key, c.key) << c.what;
        // Sent any earlier, the `z` would follow the Esc directly and look like Alt+z.
        if (lone_escape) {
            ASSERT_EQ(::write(fds[1], "z", 1), 1);
        }
        EXPECT_TRUE(host::read_key(fds[0], next)) << c.what;
        EXPECT_EQ(next, 'z') << c.what << ": the next key is whole";
        ::close(fds[0]);
        ::close(fds[1]);
    }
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
    // Waits up to about five seconds for ISIG to be cleared, seen through the master side. While
    // it is set, the terminal treats 03h as its interrupt character and does not pass it to the
    // program as a byte.
    for (int i = 0; i < 500 && !raw; ++i) {
        termios t;
        raw = ::tcgetattr(p.master, &t) == 0 && !(t.c_lflag & ISIG);
        if (!raw) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(raw);
    const char ctrl_c = 0x03;
    ASSERT_EQ(::write(p.master, &ctrl_c, 1), 1);
    // Exit code 0 shows that the program finished normally; an end by a signal would give 1000.
    EXPECT_EQ(wait_exit(p.pid), 0);
    termios after;
    ASSERT_EQ(::tcgetattr(p.master, &after), 0);
    EXPECT_TRUE(after.c_lflag & ISIG) << "the terminal is restored after the wait";
    ::close(p.master);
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
        EXPECT_EQ(std::tie(f.columns, f.rows, f.left, f.top),
                  std::tie(c.fit.columns, c.fit.rows, c.fit.left, c.fit.top))
            << c.columns << "x" << c.rows;
    }
}

// What a terminal answers the kitty graphics query and the primary device attributes with: what it
// draws, and what else was read meanwhile (keys typed), which stays a key.
TEST(TerminalPicture, the_answers_say_what_the_terminal_draws) {
    using host::TerminalPicture;
    // In the device attributes answer, a parameter of exactly 4 means sixel. A kitty answer counts
    // only when it says OK. `keys` is what remains once the answers are taken out, in the order
    // typed: `x` before and `y` after an answer give `xy`.
    const struct {
        const char* bytes;
        TerminalPicture picture;
        const char* keys;
    } cases[] = {
        {"\033[?63;1;2;4;6;9;15;16;22;28c", TerminalPicture::sixel, ""},  // xterm -ti vt340
        {"\033[?62;4c", TerminalPicture::sixel, ""},
        {"\033[?1;2c", TerminalPicture::automatic, ""},       // tmux
        {"\033[?64;14;44c", TerminalPicture::automatic, ""},  // 14 and 44 are not 4
        {"\033_Gi=31;OK\033\\\033[?62;22c", TerminalPicture::kitty, ""},
        {"\033_Gi=31;ENOTSUPPORTED\033\\\033[?62c", TerminalPicture::automatic, ""},
        {"\033P>|XTerm(379)\033\\\033[?63;1;2;4;6c", TerminalPicture::sixel, ""},  // the version first
        {"\033P>|tmux 3.3a\033\\x\033[?1;2c", TerminalPicture::automatic, "x"},
        {"x\033[?1;2cy", TerminalPicture::automatic, "xy"},
        {"q", TerminalPicture::automatic, "q"},  // no answer at all
        {"", TerminalPicture::automatic, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::picture_from_answers(c.bytes), c.picture) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(host::without_answers(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
    }
}

// tmux and GNU screen, which take the kitty query for a title, by the version tmux answers or by TERM.
TEST(TerminalPicture, a_multiplexer_by_its_version_or_its_term) {
    // Either clue is enough: tmux's version answer even under an ordinary TERM, or a TERM
    // beginning with `tmux` or `screen` when no version came. Another terminal's version, or no
    // information at all, gives false.
    const struct {
        const char *answers, *term;
        bool multiplexer;
    } cases[] = {
        {"\033P>|tmux 3.3a\033\\\033[?1;2c", "xterm-256color", true},  // TERM set by hand inside tmux
        {"\033[?1;2c", "tmux-256color", true},
        {"\033[?1;2c", "screen.xterm-256color", true},
        {"\033P>|XTerm(379)\033\\\033[?63;4c", "xterm", false},
        {"\033[?62;4c", "xterm-256color", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::multiplexer(c.answers, c.term), c.multiplexer)
            << testing::PrintToString(std::string(c.answers)) << " " << c.term;
}

}  // namespace

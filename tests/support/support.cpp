/*
 * Runs programs for the tests in two ways and gathers what they leave behind. run_program builds a
 * Machine whose console, keyboard and key-wait hook feed one InProcessRun, then reads the
 * machine's final state into it. run_executable forks a real process, drains its output through
 * pipes under a deadline and turns its end into an ExecResult. The other helpers supply inputs and
 * expectations: temporary folders, repeatable noise, Shift-JIS text, sample files and a picture
 * comparison that saves both pictures when they differ.
 */
#include "support.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/host/windows/win.h"
#else
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/posix/disk.h"
#endif
#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)
#include "platform/host/core/png_file.h"
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace test {

namespace {

class CapturingConsole : public platform::Console {
public:
    // Only a reference is kept, so the InProcessRun must outlive the Machine that owns this
    // console. run_program ensures this by declaring `run` first.
    explicit CapturingConsole(InProcessRun& run) : run_(run) {}
    void write(dos::Stream stream, std::string_view bytes) override {
        (stream == dos::Stream::out ? run_.out : run_.err).append(bytes);
    }

private:
    InProcessRun& run_;
};

// Records the screen at each key wait.
class ScreenRecorder : public platform::KeyWaitHook {
public:
    explicit ScreenRecorder(InProcessRun& run) : run_(run) {}
    void key_wait(const vga::Vga& v) override {
        // Each wait gets a Screen of its own, so later drawing cannot alter a picture already
        // recorded.
        Screen s;
        s.graphics = v.graphics();
        s.width = v.width();
        s.height = v.height();
        v.scan_out(s.pixels);
        run_.key_waits.push_back(std::move(s));
    }

private:
    InProcessRun& run_;
};

// A key that is always there.
class EnterKey : public platform::Keyboard {
public:
    // 0Dh is the Enter key's character. Returning it at once means that an in-process run never
    // blocks on a key.
    std::uint8_t wait_key() override { return 0x0D; }
};

#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)
// The pictures of a failed comparison go to failed-pictures/TEST/ in the working folder. Each test's
// folder is emptied when the test starts, so that no picture an earlier failed run left is taken
// for this run's.
std::filesystem::path pictures_folder(const ::testing::TestInfo* test) {
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
    // Parameterised tests have '/' in their names, which would otherwise make nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    return std::filesystem::path("failed-pictures") / name;
}

class ClearPictures : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        // The error_code overload does not throw, and a folder that was never made is no error.
        std::error_code ignored;
        std::filesystem::remove_all(pictures_folder(&test), ignored);
    }
};
// The initializer exists for its side effect: it registers the listener before the tests start.
// googletest takes ownership of the appended listener, so nothing here deletes it.
const bool pictures_cleared = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClearPictures);
    return true;
}();

std::string save_png(const Screen& s, const std::string& name) {
    const std::filesystem::path folder = pictures_folder(::testing::UnitTest::GetInstance()->current_test_info());
    // A folder that already exists is fine: the expected and the actual picture of one comparison
    // go into the same one.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / name).string();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        host::write_png(file, s.width, s.height, s.pixels);
        std::fclose(file);
    }
    return path;
}
#else
std::string save_png(const Screen&, const std::string& name) { return name; }  // no folder of failed pictures here
#endif

}  // namespace

InProcessRun run_program(const platform::ProgramMain& main, const std::vector<std::string>& args,
                         std::uint8_t start_mode) {
    InProcessRun run;
    platform::Devices d;
    d.console = std::make_unique<CapturingConsole>(run);
    d.keyboard = std::make_unique<EnterKey>();
    d.key_wait_hooks.push_back(std::make_unique<ScreenRecorder>(run));
#ifdef _WIN32
    d.disk = host::win::disk();
#else
    d.disk = host::posix_disk();
#endif
    // The devices move into the machine, so afterwards the recorded output is reachable only
    // through `run`.
    platform::Machine m(std::move(d), start_mode);
    run.status = m.run(main, args);
    // The mode is asked for through the BIOS, and int10 needs a running machine. A second, tiny
    // program therefore makes the call on the same machine after the main one has ended.
    on_machine(m, [&] {
        pc::VideoRegisters r;
        r.ah = pc::video_bios::read_mode;
        pc::int10(r);
        run.mode_after = r.al;
    });
    run.interrupts_enabled = m.interrupts_enabled();
    run.files_left_open = m.open_files();
    run.graphics_after = m.vga().graphics();
    return run;
}

platform::Devices quiet_devices() { return {}; }

void on_machine(platform::Machine& machine, const std::function<void()>& body) {
    // Wraps the body as a program that ignores its arguments; the run's status is dropped.
    machine.run([&](int, char**) { body(); }, {"test"});
}

#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)  // the WebAssembly and Windows builds: the in-process tests only
ExecResult run_executable(const std::string& path, const std::vector<std::string>& args, const std::string& stdin_path,
                          const std::vector<std::string>& extra_env) {
    // The fields not set here keep their defaults: a 20-second limit, standard input open and no
    // change of user.
    ExecOptions o;
    o.stdin_path = stdin_path;
    o.env = extra_env;
    return run_executable(path, args, o);
}

ExecResult run_executable(const std::string& path, const std::vector<std::string>& args, const ExecOptions& options) {
    // execve wants pointers to writable, null-terminated strings. They are taken only once `words`
    // is complete, because a later insertion could move the strings and leave argv dangling.
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Inherited DOSV_ variables are dropped so that the developer's own settings cannot change a
    // result; a test passes the ones it wants through options.env.
    std::vector<std::string> env_words{"DOSV_DISPLAY=none"};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 5) != "DOSV_") env_words.emplace_back(*e);
    env_words.insert(env_words.end(), options.env.begin(), options.env.end());
    // As with argv, the pointers are collected after the last insertion into env_words.
    std::vector<char*> envp;
    for (auto& w : env_words) envp.push_back(w.data());
    envp.push_back(nullptr);

    // A third pipe, closed by a successful exec, carries the errno of a failed one: a program that
    // could not be started must not read as one that ran, printed nothing and exited 0.
    int out_pipe[2], err_pipe[2], exec_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe2(exec_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    pid_t pid = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {  // a loaded machine can be out of processes for a moment
        pid = ::fork();
        // Only EAGAIN is worth another try. A hundred attempts 20 ms apart wait about two seconds
        // before giving up.
        if (pid >= 0 || errno != EAGAIN) break;
        ::usleep(20000);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], exec_pipe[0], exec_pipe[1]}) ::close(fd);
        return {};
    }
    // The child leaves only through execve or _exit. A plain exit would run the test process's
    // exit handlers and flush its copied stdio buffers a second time.
    if (pid == 0) {
        ::close(exec_pipe[0]);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        if (options.close_stdin) {
            ::close(0);
        } else {
            const int in = ::open(options.stdin_path.c_str(), O_RDONLY);  // a FIFO blocks here until its writer comes
            ::dup2(in, 0);
        }
        if (options.as_uid >= 0 && ::geteuid() == 0) {
            // The group goes first: once setuid has given up root, setgid would be refused. A
            // failure here sends nothing through exec_pipe, so the caller sees it as exit status
            // 126.
            if (::setgid(static_cast<gid_t>(options.as_uid)) != 0 || ::setuid(static_cast<uid_t>(options.as_uid)) != 0)
                ::_exit(126);
        }
        ::execve(path.c_str(), argv.data(), envp.data());
        // Saved at once, because a later call may overwrite errno.
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(exec_pipe[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(exec_pipe[1]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ExecResult r;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // The deadline covers the whole run, not each poll, so a program that keeps printing cannot
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    bool timed_out = false;
    int open_pipes = 2;
    // A pipe reports its end only when no write end is open, which is why the parent closed its
    // own copies above. Both pipes are read together: draining one first could leave the child
    // stuck on the other when it is full.
    while (open_pipes > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // Zero is a timeout and a negative value an error such as an interrupting signal; either
        // way the loop goes back to the deadline check.
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, since a closed pipe may still hold bytes and the read that
            // returns 0 is what ends it.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe keeps its index and its place
                // in the result.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    // Some are still open only after a timeout; otherwise the loop has closed both.
    for (const pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    pid_t waited;
    // Reaps the child so that no zombie stays behind, and starts again when a signal interrupts
    // the wait.
    do waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    int exec_error = 0;  // every write end is closed now: by the exec, or by the child's end
    // A successful exec closes the pipe without writing, so the read gives 0 bytes; a full int
    // means that execve failed with that errno.
    const bool exec_failed = ::read(exec_pipe[0], &exec_error, sizeof exec_error) == sizeof exec_error;
    ::close(exec_pipe[0]);
    if (waited != pid) {
        ADD_FAILURE() << "waitpid: " << std::strerror(errno);
        return {};
    }
    if (exec_failed) {
        ADD_FAILURE() << "exec " << path << ": " << std::strerror(exec_error);
        return {};
    }
    // The timeout is tested first, because the child was then killed by SIGKILL and would read as
    // 1009. A crash by SIGSEGV, signal 11, gives 1011.
    r.status = timed_out ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return r;
}

#endif

TempDir::TempDir() {
#ifdef _WIN32
    // The process number separates test programs running side by side, the counter the folders
    // within one of them.
    static unsigned made = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("dosv-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    std::filesystem::create_directories(dir_);
#else
    // mkdtemp replaces the X's in place, so it needs a writable string of its own.
    std::string templ = (std::filesystem::temp_directory_path() / "dosv-test-XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
#endif
}

TempDir::~TempDir() {
    // A destructor must not throw, so errors are swallowed. The owner's rights are restored first,
    // as a test may have taken them away and removal would then fail.
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::write(const std::string& name, const Bytes& bytes) const {
    write_file(path(name), bytes);
    return path(name).string();
}

Bytes read_file(const std::filesystem::path& p) {
    // A file that cannot be opened gives an empty result, the same as an empty file; a test that
    // cares must check that it exists.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes noise(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    // Adding 1 keeps seed 0 from giving a state of zero, which the shifts and XORs below could
    // never leave.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = static_cast<std::uint8_t>(x >> 7);
    }
    // The marks start at offset 0, so noise of four bytes or more begins 0A 0D 1A; three bytes or
    // fewer stay plain.
    for (std::size_t i = 0; i + 3 < size; i += 97) {  // line ends and the DOS end-of-file mark, often
        b[i] = 0x0A;
        b[i + 1] = 0x0D;
        b[i + 2] = 0x1A;
    }
    return b;
}

#ifndef _WIN32  // used by the tests that start processes
std::string dos_text(const std::string& utf8) {
    std::string crlf;
    for (char c : utf8) {
        // Working on single bytes is sound here: in UTF-8 the byte 0Ah never occurs inside a
        // longer character.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    iconv_t cd = ::iconv_open("SHIFT_JIS", "UTF-8");
    // Shift-JIS uses at most two bytes for a character, so twice the input length is always
    // enough.
    std::string out(crlf.size() * 2, '\0');
    char* in = crlf.data();
    std::size_t in_left = crlf.size();
    char* o = out.data();
    std::size_t o_left = out.size();
    const std::size_t r = ::iconv(cd, &in, &in_left, &o, &o_left);
    ::iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) ADD_FAILURE() << "not Shift-JIS: " << utf8;
    // o_left is the room iconv left unused; cutting it off leaves just the converted bytes.
    out.resize(out.size() - o_left);
    return out;
}
#endif

::testing::AssertionResult same_picture(const Screen& expected, const Screen& actual, const std::string& name) {
    // Sizes come first, because the loop indexes both pictures with the expected one's dimensions.
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height
                                             << ", expected " << expected.width << "x" << expected.height;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const vga::Rgb e = expected.at(x, y), a = actual.at(x, y);
            // Rows are scanned from the top, left to right, and the first mismatch ends the
            // comparison, so the pictures are saved at most once a call.
            if (e == a) continue;
            save_png(expected, name + ".expected.png");
            const std::string written = save_png(actual, name + ".actual.png");
            return ::testing::AssertionFailure()
                   << name << ": first difference at (" << x << ", " << y << "): (" << int{a.red} << ", "
                   << int{a.green} << ", " << int{a.blue} << "), expected (" << int{e.red} << ", " << int{e.green}
                   << ", " << int{e.blue} << "); pictures written beside " << written;
        }
    }
    return ::testing::AssertionSuccess();
}

std::string built(const std::string& program) { return std::string(DOSV_BUILD_DIR) + "/" + program; }
std::filesystem::path samples_dir() { return DOSV_SAMPLES_DIR; }

std::vector<std::filesystem::path> samples_of(std::string_view extension) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(samples_dir())) {
        std::string its = entry.path().extension().string();
        // toupper is undefined for negative values, hence the unsigned char. Only the file's
        // extension is raised, so the argument must be in capitals and without the dot: "SC5"
        // finds pic.sc5, "sc5" finds nothing.
        for (char& c : its) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The size test keeps substr(1) from throwing on a file without an extension.
        if (its.size() > 1 && its.substr(1) == extension) found.push_back(entry.path());
    }
    // A directory is listed in no particular order; sorting makes sample() choose the same file
    // every time.
    std::sort(found.begin(), found.end());
    return found;
}

std::filesystem::path sample(std::string_view extension) {
    const std::vector<std::filesystem::path> found = samples_of(extension);
    if (found.empty()) throw std::runtime_error("no sample of " + std::string(extension));
    return found.front();
}

}  // namespace test

#include "platform/host/linux/terminal_picture.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/host/core/frame_clock.h"
#include "platform/host/linux/terminal.h"

#ifdef DOSV_HAVE_CHAFA_HEADERS
#include <chafa.h>

#include "platform/host/linux/library_calls.h"
#endif

// POSIX leaves this declaration to the program; ready() passes it to libchafa's detection.
extern char** environ;

namespace host {

// The kitty graphics protocol answers its query with "ESC _ G i=31;OK ESC \\"; the primary device
// attributes, "ESC [ ? 62;4;... c", hold 4 where the terminal draws sixels.
TerminalPicture picture_from_answers(std::string_view answers) {
    if (answers.find("\033_Gi=31;OK") != std::string_view::npos) return TerminalPicture::kitty;
    const auto begin = answers.find("\033[?");
    if (begin == std::string_view::npos) return TerminalPicture::automatic;
    const auto end = answers.find('c', begin);
    if (end == std::string_view::npos) return TerminalPicture::automatic;
    const std::string params = ';' + std::string(answers.substr(begin + 3, end - begin - 3)) + ';';
    return params.find(";4;") != std::string::npos ? TerminalPicture::sixel : TerminalPicture::automatic;
}

// tmux answers the version query with "ESC P > | tmux 3.3a ESC \\"; GNU screen answers none, but names
// itself in TERM, as tmux does by default.
bool multiplexer(std::string_view answers, std::string_view term) {
    return answers.find("\033P>|tmux") != std::string_view::npos || term.starts_with("tmux") ||
           term.starts_with("screen");
}

std::string without_answers(std::string_view bytes) {
    std::string keys(bytes);
    static constexpr std::string_view answers[][2] = {{"\033_G", "\033\\"}, {"\033P>|", "\033\\"}, {"\033[?", "c"}};
    for (const auto& [begin, end] : answers) {
        const auto from = keys.find(begin);
        if (from == std::string::npos) continue;
        const auto to = keys.find(end, from + begin.size());
        keys.erase(from, to == std::string::npos ? std::string::npos : to + end.size() - from);
    }
    return keys;
}

// Works in pixels, because cells are seldom square, then rounds to the nearest whole cell. For 80
// x 24 cells of 10 x 20 pixels: the width is min(800, 640) = 640 and the height 480, which makes
// 64 x 24 cells, with left 8 and top 0. The cell sizes are divisors and must be at least 1, which
// TerminalSize::of() sees to; only columns and rows are raised to 1 here.
TerminalFit TerminalFit::of(int columns, int rows, int cell_width, int cell_height) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // The largest 4:3 area in pixels, then in whole cells.
    const long width = std::min<long>(1L * columns * cell_width, 4L * rows * cell_height / 3);
    const long height = width * 3 / 4;
    TerminalFit f{};
    // Adding half a cell before dividing rounds to nearest. The clamp keeps a tiny picture at one
    // cell and a rounded-up one inside the terminal.
    f.columns = std::clamp(static_cast<int>((width + cell_width / 2) / cell_width), 1, columns);
    f.rows = std::clamp(static_cast<int>((height + cell_height / 2) / cell_height), 1, rows);
    f.left = (columns - f.columns) / 2;
    f.top = (rows - f.rows) / 2;
    return f;
}

#ifdef DOSV_HAVE_CHAFA_HEADERS

namespace {

// Writes queries to fd, the last of them the primary device attributes, which every terminal answers
// last, and reads the answers until that one, or until the deadline. False when it never came.
bool ask(int fd, std::string_view queries, std::chrono::steady_clock::time_point deadline, std::string& answers) {
    if (!write_all(fd, queries)) return false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        answers.append(buffer, static_cast<std::size_t>(n));
        const auto da = answers.find("\033[?");
        if (da != std::string::npos && answers.find('c', da) != std::string::npos) return true;
    }
}

// Asks the terminal what it draws: its version, then the kitty graphics query, each followed by the
// primary device attributes, so that its answer ends the wait. tmux and GNU screen take the kitty
// query (an APC string) for the window's title, so they are asked only the first, which they answer
// themselves; for any other the title is pushed before the kitty query and popped after it. Echo and
// line editing are off meanwhile.
TerminalPicture ask_terminal(int fd) {
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) return TerminalPicture::automatic;
    termios raw = saved;
    ::cfmakeraw(&raw);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) return TerminalPicture::automatic;
    static constexpr std::string_view version_query = "\033[>0q\033[c";
    static constexpr std::string_view kitty_query =
        "\033[22;0t"  // the title pushed
        "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\"
        "\033[23;0t"  // and popped
        "\033[c";
    const char* term = std::getenv("TERM");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    std::string version, kitty;
    if (ask(fd, version_query, deadline, version) && !multiplexer(version, term ? term : ""))
        ask(fd, kitty_query, deadline, kitty);
    ::tcsetattr(fd, TCSANOW, &saved);
    const TerminalPicture picture = picture_from_answers(version + kitty);
    keep_typed(without_answers(version) + without_answers(kitty));  // a key typed meanwhile is still a key
    return picture;
}

// libchafa and GLib end the program when an allocation fails, so a picture is drawn only where the
// memory it may take can be had, and otherwise the program ends as for any memory it cannot have.
// Room for the library and the picture's own work, and for each pixel of the picture on the terminal:
constexpr std::size_t picture_room = std::size_t{8} << 20, room_per_pixel = 32;

// Whether bytes more of the address space can be had now (a limit on memory refuses them); nothing
// of them is used.
bool room_for(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    ::munmap(p, bytes);
    return true;
}

std::size_t thread_stack() {
    pthread_attr_t attr;
    std::size_t size = std::size_t{8} << 20;
    if (::pthread_getattr_default_np(&attr) == 0) {
        ::pthread_attr_getstacksize(&attr, &size);
        ::pthread_attr_destroy(&attr);
    }
    return size;
}

// Whether a thread can be started now. libchafa hands a picture's rows to a pool of threads and
// waits for them: when not one can be started (a limit on memory or threads), the rows are never
// done.
bool thread_starts() {
    pthread_t thread;
    if (::pthread_create(
            &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
        return false;
    ::pthread_join(thread, nullptr);
    return true;
}

// The few libchafa calls the pictures need (and GLib's, which libchafa has loaded), looked up when the
// first is shown.
#define CHAFA_CALLS(X)                                                        \
    X(term_db_get_default, chafa_term_db_get_default)                         \
    X(term_db_detect, chafa_term_db_detect)                                   \
    X(term_info_have_seq, chafa_term_info_have_seq)                           \
    X(term_db_get_fallback_info, chafa_term_db_get_fallback_info)             \
    X(term_info_supplement, chafa_term_info_supplement)                       \
    X(term_info_unref, chafa_term_info_unref)                                 \
    X(canvas_config_new, chafa_canvas_config_new)                             \
    X(canvas_config_unref, chafa_canvas_config_unref)                         \
    X(canvas_config_set_geometry, chafa_canvas_config_set_geometry)           \
    X(canvas_config_set_cell_geometry, chafa_canvas_config_set_cell_geometry) \
    X(canvas_config_set_canvas_mode, chafa_canvas_config_set_canvas_mode)     \
    X(canvas_config_set_pixel_mode, chafa_canvas_config_set_pixel_mode)       \
    X(canvas_new, chafa_canvas_new)                                           \
    X(canvas_unref, chafa_canvas_unref)                                       \
    X(canvas_draw_all_pixels, chafa_canvas_draw_all_pixels)                   \
    X(canvas_print, chafa_canvas_print)                                       \
    X(set_n_threads, chafa_set_n_threads)                                     \
    X(get_n_actual_threads, chafa_get_n_actual_threads)                       \
    X(string_free, g_string_free)
struct Chafa {
    LIBRARY_CALLS(CHAFA_CALLS)
};

// The defaults stand in for whatever the terminal does not report. The comparison covers the cell
// size too, so a change of font counts as a resize even when columns and rows stay the same.
struct TerminalSize {
    int columns = 80, rows = 24, cell_width = 10, cell_height = 20;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
    static TerminalSize of(int fd) {
        TerminalSize s;
        winsize w{};
        if (::ioctl(fd, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return s;
        s.columns = w.ws_col;
        s.rows = w.ws_row;
        // Terminals that do not know their pixel size commonly report 0, and then the 10 x 20 cell
        // stays. At least one pixel per cell is required, so neither division can give 0.
        if (w.ws_xpixel >= w.ws_col && w.ws_ypixel >= w.ws_row) {  // the terminal says how large a cell is
            s.cell_width = w.ws_xpixel / w.ws_col;
            s.cell_height = w.ws_ypixel / w.ws_row;
        }
        return s;
    }
};

class TerminalMonitor : public platform::Monitor {
public:
    TerminalMonitor(int fd, TerminalPicture picture) : fd_(fd), picture_choice_(picture) {}
    ~TerminalMonitor() override {
        alternate_screen::leave();
        if (term_info_) chafa_.term_info_unref(term_info_);
        ::close(fd_);
    }

    void mode_set(const vga::Vga& vga) override {
        if (!vga.graphics()) return alternate_screen::leave();  // the console text as it was
        clock_.mode_set();
    }

    void frame_due(const vga::Vga& vga) override {
        // The clock limits only these periodic pictures; present() draws whether or not one is
        // due.
        if (vga.graphics() && clock_.due()) present(vga);
    }

    void present(const vga::Vga& vga) override {
        const auto began = FrameClock::Clock::now();
        draw(vga);
        // The terminal takes the next when it has had time for this one.
        clock_.shown(FrameClock::Clock::now() - began);
    }

    bool wait_key(const vga::Vga& vga) override {
        // The picture comes before RawTerminal, so that ask_terminal(), on a first picture, saves
        // and restores the ordinary settings and not the raw ones.
        present(vga);
        if (!keys_from_terminal()) return false;  // the keyboard reads what standard input holds
        RawTerminal raw;
        for (;;) {
            // The wait is cut into short turns, so that the loop also gets to see a resize or a
            // continued process while no key comes.
            if (key_ready(STDIN_FILENO, 250)) {
                std::uint8_t key;
                read_key(STDIN_FILENO, key);
                return true;  // a key, or the end of the input: the wait is over either way
            }
            // Continued after a stop (the alternate screen was left meanwhile), or resized: anew.
            if (alternate_screen::continued() || TerminalSize::of(fd_) != size_) {
                // Makes draw() clear the screen even when the size is the same as before the stop.
                drawn_ = false;
                present(vga);
            }
        }
    }

private:
    bool ready() {
        if (term_info_) return true;
        if (failed_) return false;
        failed_ = true;
        if (!room_for(picture_room)) throw std::bad_alloc();
        if (!chafa_.load("libchafa.so.0")) return false;
        term_info_ = chafa_.term_db_detect(chafa_.term_db_get_default(), environ);
        if (!term_info_) return false;
        auto has = [&](ChafaTermSeq seq) { return chafa_.term_info_have_seq(term_info_, seq) != 0; };
        TerminalPicture picture = picture_choice_;
        if (picture == TerminalPicture::automatic) picture = ask_terminal(fd_);
        switch (picture) {
        case TerminalPicture::sixel: pixel_mode_ = CHAFA_PIXEL_MODE_SIXELS; break;
        case TerminalPicture::kitty: pixel_mode_ = CHAFA_PIXEL_MODE_KITTY; break;
        case TerminalPicture::iterm: pixel_mode_ = CHAFA_PIXEL_MODE_ITERM2; break;
        case TerminalPicture::symbols: pixel_mode_ = CHAFA_PIXEL_MODE_SYMBOLS; break;
        case TerminalPicture::automatic:  // the terminal did not say: what its environment suggests
            pixel_mode_ = has(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1) ? CHAFA_PIXEL_MODE_KITTY
                          : has(CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)           ? CHAFA_PIXEL_MODE_ITERM2
                          : has(CHAFA_TERM_SEQ_BEGIN_SIXELS)                 ? CHAFA_PIXEL_MODE_SIXELS
                                                                             : CHAFA_PIXEL_MODE_SYMBOLS;
            break;
        }
        // A kind of picture the environment's guess has no sequences for: libchafa's own.
        if (ChafaTermInfo* fallback = chafa_.term_db_get_fallback_info(chafa_.term_db_get_default())) {
            chafa_.term_info_supplement(term_info_, fallback);
            chafa_.term_info_unref(fallback);
        }
        canvas_mode_ = has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT) ? CHAFA_CANVAS_MODE_TRUECOLOR
                       : has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)  ? CHAFA_CANVAS_MODE_INDEXED_240
                                                                 : CHAFA_CANVAS_MODE_INDEXED_16;
        failed_ = false;
        return true;
    }

    void draw(const vga::Vga& vga) {
        if (!vga.graphics() || !ready()) return;
        vga.scan_out(picture_);
        const TerminalSize size = TerminalSize::of(fd_);
        // A terminal puts the cursor on the line below a sixel picture: one on the last line would
        // scroll the screen, and its top line with it, so the last line is left for the cursor.
        const int rows = pixel_mode_ == CHAFA_PIXEL_MODE_SIXELS ? std::max(size.rows - 1, 1) : size.rows;
        const TerminalFit fit = TerminalFit::of(size.columns, rows, size.cell_width, size.cell_height);

        // Its threads where there is room for them all, else libchafa draws the rows itself.
        const std::size_t room =
            picture_room + room_per_pixel * fit.columns * size.cell_width * fit.rows * size.cell_height;
        chafa_.set_n_threads(-1);  // as many as the machine has processors
        const auto threads = static_cast<std::size_t>(chafa_.get_n_actual_threads());
        if (!room_for(room + threads * thread_stack()) || !thread_starts()) chafa_.set_n_threads(1);
        if (!room_for(room)) throw std::bad_alloc();
        ChafaCanvasConfig* config = chafa_.canvas_config_new();
        chafa_.canvas_config_set_geometry(config, fit.columns, fit.rows);
        chafa_.canvas_config_set_cell_geometry(config, size.cell_width, size.cell_height);
        chafa_.canvas_config_set_canvas_mode(config, canvas_mode_);
        chafa_.canvas_config_set_pixel_mode(config, pixel_mode_);
        ChafaCanvas* canvas = chafa_.canvas_new(config);
        chafa_.canvas_config_unref(config);
        if (!canvas) return;
        chafa_.canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, reinterpret_cast<const guint8*>(picture_.data()),
                                      vga.width(), vga.height(), vga.width() * 3);
        GString* printed = chafa_.canvas_print(canvas, term_info_);
        chafa_.canvas_unref(canvas);
        if (!printed) return;

        std::string out;
        if (!drawn_ || size != size_) out += "\033[0m\033[2J";  // a new place for the picture: the rest cleared
        // Each row of cells at its place: the picture centred on the screen.
        const std::string_view text(printed->str, printed->len);
        for (std::size_t row = 0, at = 0; at <= text.size(); ++row) {
            const std::size_t end =
                pixel_mode_ == CHAFA_PIXEL_MODE_SYMBOLS ? std::min(text.find('\n', at), text.size()) : text.size();
            out += "\033[" + std::to_string(fit.top + 1 + row) + ';' + std::to_string(fit.left + 1) + 'H';
            out.append(text.substr(at, end - at));
            at = end + 1;
        }
        out += "\033[0m";
        chafa_.string_free(printed, TRUE);

        alternate_screen::enter(fd_);
        write_all(fd_, out);
        drawn_ = true;
        size_ = size;
    }

    int fd_;
    TerminalPicture picture_choice_;
    Chafa chafa_;
    // Non-null also means that ready() has succeeded and the modes below are settled.
    ChafaTermInfo* term_info_ = nullptr;
    ChafaPixelMode pixel_mode_ = CHAFA_PIXEL_MODE_SYMBOLS;
    ChafaCanvasMode canvas_mode_ = CHAFA_CANVAS_MODE_INDEXED_240;
    // Once ready() has failed this stays set, and draw() does nothing from then on.
    bool failed_ = false;
    bool drawn_ = false;
    TerminalSize size_;
    FrameClock clock_{std::chrono::milliseconds(100)};
    // Kept between pictures so that its memory can be used again.
    std::vector<vga::Rgb> picture_;
};

}  // namespace

std::unique_ptr<platform::Monitor> terminal_monitor(const Settings& settings) {
    // The controlling terminal, opened for the pictures (and read for its answers).
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<TerminalMonitor>(fd, settings.terminal);
}

#else

std::unique_ptr<platform::Monitor> terminal_monitor(const Settings&) { return nullptr; }

#endif

}  // namespace host

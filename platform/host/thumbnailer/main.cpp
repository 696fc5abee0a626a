// kalve-thumbnailer: a thumbnail of a screen image file for the desktop's file
// managers, as the freedesktop thumbnailers make them. The file's own view runs
// on a fresh emulated PC with no monitor and no keyboard; the screen at its key
// wait, the part the view draws, becomes a PNG of at most SIZE on either side.
//   kalve-thumbnailer SIZE FILE OUTPUT.png
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generated/catalogue.h"
#include "platform/dos.h"
#include "platform/host/core/png_file.h"
#include "platform/host/posix/plane_memory.h"
#include "platform/host/posix/replacement.h"  // holds_screen_image
#include "platform/host/thumbnailer/thumbnail.h"
#include "platform/machine.h"
#include "platform/shown_text.h"

namespace {

constexpr int status_done = 0, status_no_thumbnail = 1, status_not_written = 255;
constexpr int largest_size = 4096;  // the PNG writer's
constexpr const char* program = "kalve-thumbnailer";

int complain(const std::string& name, const std::string& why, int status) {
    std::fprintf(stderr, "%s: %s: %s\n", program, platform::shown_text(name).c_str(), why.c_str());
    return status;
}

// The file's own view: its kind's, the kind its extension names (any case); none for a name
// without one (SCREEN 7 and SCREEN 8 files of the same length have the same header: only the name
// tells them apart).
const catalogue::View* own_view(const std::string& name) {
    const std::size_t slash = name.rfind('/'), dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    for (const catalogue::View& v : catalogue::views)
        if (::strcasecmp(name.c_str() + dot + 1, v.kind.extension) == 0 && std::string_view(v.option) == v.kind.view)
            return &v;
    return nullptr;
}

// The bytes a BSAVE header says follow it: from its start address to its end address, both
// included; 0 when the end is before the start.
off_t saved_bytes(const std::uint8_t (&header)[dos::screen_image_bytes]) {
    const unsigned start = header[1] | header[2] << 8, end = header[3] | header[4] << 8;  // little-endian
    return end < start ? 0 : static_cast<off_t>(end - start + 1);
}

// The emulated PC's disk for the run: the one file, already open and looked at, whatever the name;
// nothing can be made.
class OneFileDisk : public platform::Disk {
public:
    explicit OneFileDisk(std::FILE* file) : file_(file) {}
    ~OneFileDisk() override {
        if (file_) std::fclose(file_);
    }
    bool may_name(const char*, std::FILE*) override { return true; }
    std::FILE* open(const char*) override {
        if (!file_) errno = ENOENT;
        return std::exchange(file_, nullptr);
    }
    std::FILE* create(const char*) override {
        errno = EROFS;
        return nullptr;
    }
    int close_created(std::FILE* file, bool) override {
        std::fclose(file);
        return EOF;
    }

private:
    std::FILE* file_;
};

// Whether the program said anything on its error stream (a read that failed).
class QuietConsole : public platform::Console {
public:
    explicit QuietConsole(bool& complained) : complained_(complained) {}
    void write(dos::Stream stream, std::string_view bytes) override {
        if (stream == dos::Stream::err && !bytes.empty()) complained_ = true;
    }

private:
    bool& complained_;
};

// The thumbnail of the part of the screen a view draws, at the first key wait in a graphics mode,
// made from the screen's rows as scan-out gives them.
class ThumbnailAtKeyWait : public platform::KeyWaitHook {
public:
    ThumbnailAtKeyWait(const catalogue::Rectangle& drawn, int size, host::Picture& thumbnail)
        : drawn_(drawn), size_(size), thumbnail_(thumbnail) {}
    void key_wait(const vga::Vga& vga) override {
        if (!vga.graphics() || !thumbnail_.pixels.empty()) return;
        std::array<vga::Rgb, 256> colours{};
        const int bits = vga.packed_colours(colours);  // 4 bits in mode 12h (the left pixel high), 8 in 13h
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(vga.width()) * bits / 8);
        std::vector<vga::Rgb> row(static_cast<std::size_t>(drawn_.width));
        auto row_of = [&](int y) {
            vga.scan_out_packed_row(drawn_.y + y, packed.data());
            vga::Rgb* out = row.data();
            if (bits == 8)
                for (int x = drawn_.x; x < drawn_.x + drawn_.width; ++x) *out++ = colours[packed[x]];
            else
                for (int x = drawn_.x; x < drawn_.x + drawn_.width; ++x)
                    *out++ = colours[(packed[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
            return row.data();
        };
        thumbnail_ = host::thumbnail(drawn_.width, drawn_.height, row_of, vga.width(), vga.height(), size_);
    }

private:
    const catalogue::Rectangle& drawn_;
    int size_;
    host::Picture& thumbnail_;
};

// fd as a stream, where nothing was refused; else none, fd closed and refusal the reason.
std::FILE* stream_of(int fd, const char* mode, const char*& refusal) {
    std::FILE* stream = refusal ? nullptr : ::fdopen(fd, mode);
    if (stream) return stream;
    if (!refusal) refusal = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
}

// Writes the thumbnail to the output in place (the file the caller made for it may be open there
// already), never over a screen image file.
int write_output(const std::string& name, const host::Picture& t) {
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    std::uint8_t first[dos::screen_image_bytes];
    const char* refusal = fd < 0                                ? std::strerror(errno)
                          : host::holds_screen_image(fd, first) ? "it is a screen image file, and is left as it is"
                                                                : nullptr;
    std::FILE* out = stream_of(fd, "wb", refusal);
    if (!out) return complain(name, refusal, status_not_written);
    errno = 0;
    bool written = ::ftruncate(fd, 0) == 0 && host::write_png(out, t.width, t.height, t.pixels);
    const int error = errno;
    written = std::fclose(out) == 0 && written;
    if (written) return status_done;
    ::unlink(name.c_str());
    return complain(name, error ? std::strerror(error) : "the picture could not be encoded", status_not_written);
}

int thumbnailer(int argc, char** argv) {
    // Arguments.
    char* end = nullptr;
    const long size = argc == 4 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 4 || end == argv[1] || *end || size < 1 || size > largest_size) {
        std::fprintf(stderr, "usage: %s SIZE FILE OUTPUT.png   (SIZE 1-%d)\n", program, largest_size);
        return status_no_thumbnail;
    }
    const std::string input = argv[2], output = argv[3];

    // Prepare: the file, a screen image file of a kind, with all the bytes its header says. Opened without waiting (a
    // FIFO would wait for a writer), and looked at through what was opened.
    const catalogue::View* view = own_view(input);
    const int fd = ::open(input.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    std::uint8_t header[dos::screen_image_bytes];
    const char* refusal =
        fd < 0 || ::fstat(fd, &st) != 0                                     ? std::strerror(errno)
        : !S_ISREG(st.st_mode)                                              ? "not a regular file"
        : !host::holds_screen_image(fd, header) || saved_bytes(header) == 0 ? "not a screen image file"
        : !view ? "its extension names no kind of screen image file"
        : st.st_size < dos::screen_image_bytes + saved_bytes(header) ? "shorter than its header says: the file was cut"
                                                                     : nullptr;
    std::FILE* file = stream_of(fd, "rb", refusal);
    if (!file) return complain(input, refusal, status_no_thumbnail);

    // The view, on an emulated PC of its own: every key wait ends at once.
    host::Picture thumbnail;
    bool complained = false;
    platform::Devices devices;
    devices.console = std::make_unique<QuietConsole>(complained);
    devices.disk = std::make_unique<OneFileDisk>(file);
    devices.key_wait_hooks.push_back(
        std::make_unique<ThumbnailAtKeyWait>(view->drawn, static_cast<int>(size), thumbnail));
    devices.plane_memory = host::mapped_plane_memory();  // pages made only where the view draws
    platform::Machine machine(std::move(devices));
    const int status = machine.run(view->routine, {view->program, input, view->option});
    if (status != 0 || complained || thumbnail.pixels.empty())
        return complain(input, "it could not be read whole", status_no_thumbnail);
    return write_output(output, thumbnail);
}

}  // namespace

int main(int argc, char** argv) try { return thumbnailer(argc, argv); } catch (const std::bad_alloc&) {
    return platform::out_of_memory(program);
}

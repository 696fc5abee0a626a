#include "platform/host/core/snapshot.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/core/png_file.h"
#include "platform/shown_text.h"

namespace host {

namespace {

class Snapshot : public platform::KeyWaitHook {
public:
    using File = SnapshotFile;

    explicit Snapshot(std::unique_ptr<File> file) : file_(std::move(file)) {
        // An argument that cannot be looked at may be any file; one that names nothing (an option, an
        // empty name, a path through a file) is none.
        for (const std::string& a : file_->program_arguments()) {
            errno = 0;
            const File::Found f = file_->look(a);
            if (f.kind == File::Kind::file && f.identity) program_files_.push_back(*f.identity);
            unknown_program_file_ |= (f.kind == File::Kind::unknown && errno != ENOENT && errno != ENOTDIR) ||
                                     (f.kind == File::Kind::file && !f.identity);
        }
    }

    void key_wait(const vga::Vga& vga) override {
        if (!vga.graphics() || refused_) return;
        errno = 0;
        const File::Found f = file_->look(file_->name());
        if (f.kind == File::Kind::unknown) return refuse(std::strerror(errno ? errno : EIO));
        if (f.kind == File::Kind::nothing) return write(vga);
        if (f.kind == File::Kind::other) return refuse("it is not a regular file, and is left as it is");
        for (const File::Identity& own : program_files_)
            if (f.identity == own) return refuse("it is the program's own file, and is left as it is");
        if (file_->holds_screen_image()) return refuse("it is a screen image file, and is left as it is");
        // An argument's file that could not be looked at, or this one's identity: it may be this one.
        if (unknown_program_file_ || !f.identity)
            return refuse("it may be the program's own file, which could not be told, and is left as it is");
        if (!file_->may_be_written()) return refuse("it may not be written, and is left as it is");
        write(vga);
    }

private:
    // The PNG made first, then written whole at once: the file is open for no longer than that, and
    // its file system is told the size before the bytes (room set aside in one piece).
    void write(const vga::Vga& vga) {
        // Starts as the setting's name, so that a failure before begin has a name to report; begin
        // may replace it.
        std::string target = file_->name();
        if (!snapshot_png(vga, png_)) return fail(target, errno);
        std::FILE* stream = file_->begin(target, png_.size());
        if (!stream) return fail(target, errno);
        errno = 0;
        if (std::fwrite(png_.data(), 1, png_.size(), stream) != png_.size() || std::fflush(stream) != 0) {
            // Saved first, since discard may change errno. The test includes fflush because fwrite
            // can succeed with bytes still buffered.
            const int error = errno;
            file_->discard();
            return fail(target, error ? error : EIO);
        }
        if (!file_->commit()) fail(target, errno);
    }

    void refuse(const char* why) {
        refused_ = true;
        note("no snapshot is written to " + platform::shown_text(file_->name()) + ": " + why);
    }
    void fail(const std::string& target, int error) {
        note("the snapshot could not be written to " + platform::shown_text(target) + ": " +
             (error ? std::strerror(error) : "the picture could not be encoded"));
    }
    void note(const std::string& what) {
        if (noted_) return;
        noted_ = true;
        std::fprintf(stderr, "DOSV_SNAPSHOT: %s\n", what.c_str());
    }

    std::unique_ptr<File> file_;
    std::vector<File::Identity> program_files_;
    bool unknown_program_file_ = false;
    std::vector<std::uint8_t> png_;
    bool refused_ = false;
    bool noted_ = false;
};

}  // namespace

bool snapshot_png(const vga::Vga& vga, std::vector<std::uint8_t>& png) {
    // If still zero after a failure, fail says that the picture could not be encoded.
    errno = 0;
    std::array<vga::Rgb, 256> colours{};
    const int bits = vga.packed_colours(colours);  // 4 bits in mode 12h, 8 in 13h
    // Both modes need 320 bytes a row: 640 * 4 / 8 and 320 * 8 / 8. One buffer serves every row,
    // as a RowSource's bytes need last only until the next call.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(vga.width()) * bits / 8);
    return png_palette(png, vga.width(), vga.height(), bits, colours, [&](int y) {
        vga.scan_out_packed_row(y, row.data());
        return row.data();
    });
}

std::unique_ptr<platform::KeyWaitHook> snapshot(std::unique_ptr<SnapshotFile> file) {
    return std::make_unique<Snapshot>(std::move(file));
}

}  // namespace host

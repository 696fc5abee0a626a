#include "platform/host/snapshot.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/host/png_file.h"
#include "platform/host/replacement.h"

namespace host {

namespace {

struct FileId {
    dev_t device;
    ino_t inode;
};

class Snapshot : public platform::KeyWaitHook {
public:
    Snapshot(std::string path, const std::vector<std::string>& program_arguments) : path_(std::move(path)) {
        struct stat s;
        for (const std::string& a : program_arguments) {
            if (::stat(a.c_str(), &s) == 0) {
                if (S_ISREG(s.st_mode)) program_files_.push_back({s.st_dev, s.st_ino});
            } else if (errno != ENOENT && errno != ENOTDIR) {
                unknown_program_file_ = true;  // it may be any file: none that is there is replaced
            }
        }
    }

    void key_wait(const vga::Vga& vga) override {
        if (!vga.graphics() || refused_) return;
        Destination d;
        if (!find_destination(path_.c_str(), d)) {
            refuse(std::strerror(errno));
            return;
        }
        if (d.exists && !S_ISREG(d.found.st_mode)) {
            refuse("it is not a regular file, and is left as it is");
            return;
        }
        if (d.exists) {
            for (const FileId& f : program_files_) {
                if (f.device == d.found.st_dev && f.inode == d.found.st_ino) {
                    refuse("it is the program's own file, and is left as it is");
                    return;
                }
            }
            if (unknown_program_file_) {
                refuse("it may be the program's own file, which could not be told, and is left as it is");
                return;
            }
        }
        write(d, vga);
    }

private:
    // Written whole beside the file and put in its place (see replacement.h): a reader never sees half
    // a picture, and runs writing the same name at once each leave a whole one.
    void write(const Destination& d, const vga::Vga& vga) {
        std::unique_ptr<Replacement> file = Replacement::begin(d);
        if (!file) {
            if (d.exists && (errno == EACCES || errno == EPERM || errno == EROFS))
                refuse("it may not be written, and is left as it is");
            else
                fail(d.path, errno);
            return;
        }
        errno = 0;
        // Packed a row at a time as the encoder takes them: no copy of the whole screen.
        const int bits = vga.packed_colours(colours_);
        row_.resize(static_cast<std::size_t>(vga.width()) * bits / 8);
        const bool written = write_png_palette(file->stream(), vga.width(), vga.height(), bits, colours_, [&](int y) {
            vga.scan_out_packed_row(y, row_.data());
            return row_.data();
        });
        if (!written) return fail(d.path, errno);  // nothing of it is kept
        if (!file->commit()) fail(d.path, errno);
    }

    bool refuse(const char* why) {
        refused_ = true;
        note(("no snapshot is written to " + path_ + ": " + why).c_str());
        return false;
    }
    void fail(const std::string& target, int error) {
        note(("the snapshot could not be written to " + target + ": " +
              (error ? std::strerror(error) : "the picture could not be encoded"))
                 .c_str());
    }
    void note(const char* what) {
        if (noted_) return;
        noted_ = true;
        std::fprintf(stderr, "DOSV_SNAPSHOT: %s\n", what);
    }

    std::string path_;
    std::vector<FileId> program_files_;
    std::vector<std::uint8_t> row_;  // a pixel is a DAC entry's number: 4 bits in mode 12h, 8 in 13h
    std::array<vga::Rgb, 256> colours_{};
    bool unknown_program_file_ = false;  // an argument's file could not be looked at
    bool refused_ = false;
    bool noted_ = false;
};

}  // namespace

std::unique_ptr<platform::KeyWaitHook> snapshot(std::string path, const std::vector<std::string>& program_arguments) {
    return std::make_unique<Snapshot>(std::move(path), program_arguments);
}

}  // namespace host

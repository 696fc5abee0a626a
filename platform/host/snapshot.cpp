#include "platform/host/snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/png_file.h"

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
        for (const std::string& a : program_arguments)
            if (::stat(a.c_str(), &s) == 0 && S_ISREG(s.st_mode)) program_files_.push_back({s.st_dev, s.st_ino});
    }

    void key_wait(const vga::Vga& vga) override {
        if (!vga.graphics() || refused_) return;
        std::string target;
        if (!choose_target(target)) return;
        write(target, vga);
    }

private:
    // The file to replace: the name itself, or where its symbolic links lead.
    bool choose_target(std::string& target) {
        struct stat s;
        if (::lstat(path_.c_str(), &s) != 0) {
            if (errno != ENOENT) return refuse(std::strerror(errno));
            target = path_;
            return true;
        }
        if (S_ISLNK(s.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(path_.c_str(), resolved)) {
                target = resolved;
                if (::stat(resolved, &s) != 0) return refuse(std::strerror(errno));
            } else if (errno == ENOENT) {  // a link to a file yet to be made: made where the link leads
                ssize_t n = ::readlink(path_.c_str(), resolved, sizeof resolved - 1);
                if (n < 0) return refuse(std::strerror(errno));
                resolved[n] = '\0';
                target = resolved[0] == '/' ? std::string(resolved) : directory_of(path_) + resolved;
                return true;
            } else {
                return refuse(std::strerror(errno));
            }
        } else {
            target = path_;
        }
        if (!S_ISREG(s.st_mode)) return refuse("it is not a regular file, and is left as it is");
        for (const FileId& f : program_files_)
            if (f.device == s.st_dev && f.inode == s.st_ino)
                return refuse("it is the program's own file, and is left as it is");
        return true;
    }

    // Written to a file of its own beside the target and renamed over it: a reader never sees half
    // a picture, and runs writing the same name at once each leave a whole one.
    void write(const std::string& target, const vga::Vga& vga) {
        std::string part = target + ".XXXXXX";
        const int fd = ::mkstemp(part.data());
        if (fd < 0) return fail(target, errno);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);  // as a file made by open() would be
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            const int error = errno;
            ::close(fd);
            ::unlink(part.c_str());
            return fail(target, error);
        }
        errno = 0;
        // Packed a row at a time as the encoder takes them: no copy of the whole screen.
        const int bits = vga.packed_colours(colours_);
        row_.resize(static_cast<std::size_t>(vga.width()) * bits / 8);
        const bool written = write_png_palette(file, vga.width(), vga.height(), bits, colours_, [&](int y) {
            vga.scan_out_packed_row(y, row_.data());
            return row_.data();
        });
        int error = errno;
        const bool closed = std::fclose(file) == 0;
        if (written && !closed) error = errno;
        if (!written || !closed || std::rename(part.c_str(), target.c_str()) != 0) {
            if (written && closed) error = errno;
            ::unlink(part.c_str());
            return fail(target, error);
        }
    }

    static std::string directory_of(const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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
    bool refused_ = false;
    bool noted_ = false;
};

}  // namespace

std::unique_ptr<platform::KeyWaitHook> snapshot(std::string path, const std::vector<std::string>& program_arguments) {
    return std::make_unique<Snapshot>(std::move(path), program_arguments);
}

}  // namespace host

#include "platform/host/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace host {

namespace {

class PosixFileIdentity : public platform::FileIdentity {
public:
    bool same_file(const char* name, std::FILE* open) override {
        struct stat named, opened;
        if (::stat(name, &named) != 0 || ::fstat(fileno(open), &opened) != 0) return false;
        if (named.st_dev != opened.st_dev) return false;
        if (named.st_ino != 0 && opened.st_ino != 0) return named.st_ino == opened.st_ino;
        // A file system without inode numbers (some network and FUSE ones give 0): the paths, resolved.
        std::error_code e1, e2;
        const auto a = std::filesystem::canonical(name, e1);
        const auto b = std::filesystem::canonical("/proc/self/fd/" + std::to_string(fileno(open)), e2);
        return !e1 && !e2 && a == b;
    }
};

}  // namespace

std::unique_ptr<platform::FileIdentity> posix_file_identity() { return std::make_unique<PosixFileIdentity>(); }

}  // namespace host

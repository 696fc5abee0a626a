/*
 * Decides whether a name leads to an already open file, from what stat and fstat report or,
 * without inode numbers, from resolved paths.
 */
#include "platform/host/file_identity.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace host {

namespace {

class PosixFileIdentity : public platform::FileIdentity {
public:
    // Inode numbers are unique only within one device, so both must match; a name that does not
    // exist gives false.
    bool same_file(const char* name, std::FILE* open) override {
        struct stat named, opened;
        if (::stat(name, &named) != 0 || ::fstat(fileno(open), &opened) != 0) return false;
        if (named.st_dev != opened.st_dev) return false;
        if (named.st_ino != 0 && opened.st_ino != 0) return named.st_ino == opened.st_ino;
        // A file system without inode numbers (some network and FUSE ones give 0): the paths, resolved.
        char named_path[PATH_MAX], opened_path[PATH_MAX];
        // A FILE does not tell its path; Linux links each open descriptor to it here.
        const std::string open_link = "/proc/self/fd/" + std::to_string(fileno(open));
        return ::realpath(name, named_path) && ::realpath(open_link.c_str(), opened_path) &&
               std::strcmp(named_path, opened_path) == 0;
    }
};

}  // namespace

std::unique_ptr<platform::FileIdentity> posix_file_identity() { return std::make_unique<PosixFileIdentity>(); }

}  // namespace host

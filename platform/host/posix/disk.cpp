/*
 * Gives the program its files through stdio and POSIX calls. A file to be read is opened directly,
 * while one to be written is the stream of a Replacement held in created_ until close_created
 * commits or drops it. Such a stream must be closed there, not with fclose, since its Replacement
 * still owns it.
 */
#include "platform/host/posix/disk.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/posix/replacement.h"

namespace host {

namespace {

class PosixDisk : public platform::Disk {
public:
    // False needs proof that the two differ; a failed fstat, or a stat error such as EACCES, gives
    // true.
    bool may_name(const char* name, std::FILE* open) override {
        struct stat named, opened;
        if (::fstat(fileno(open), &opened) != 0) return true;
        if (::stat(name, &named) != 0) return errno != ENOENT && errno != ENOTDIR;  // only "nothing there" is sure
        if (named.st_dev != opened.st_dev) return false;
        if (named.st_ino != 0 && opened.st_ino != 0) return named.st_ino == opened.st_ino;
        // A file system without inode numbers (some network and FUSE ones give 0): the paths, resolved.
        char named_path[PATH_MAX], opened_path[PATH_MAX];
        // The stream carries no path, so its descriptor's /proc link is resolved; where that fails
        // the answer is true.
        const std::string open_link = "/proc/self/fd/" + std::to_string(fileno(open));
        if (!::realpath(name, named_path) || !::realpath(open_link.c_str(), opened_path)) return true;
        return std::strcmp(named_path, opened_path) == 0;
    }

    std::FILE* open(const char* name) override {
        std::FILE* f = std::fopen(name, "rb");
        if (!f) return nullptr;
        struct stat s;
        if (::fstat(fileno(f), &s) == 0 && S_ISDIR(s.st_mode)) {  // a folder opens for reading here
            std::fclose(f);
            // Set after fclose, which may change errno itself.
            errno = EISDIR;
            return nullptr;
        }
        return f;
    }

    std::FILE* create(const char* name) override {
        Destination d;
        std::unique_ptr<Replacement> r = find_destination(name, d) ? Replacement::begin(d) : nullptr;
        if (!r) return nullptr;
        created_.push_back(std::move(r));
        return created_.back()->stream();
    }

    int close_created(std::FILE* file, bool keep) override {
        for (auto it = created_.begin(); it != created_.end(); ++it) {
            if ((*it)->stream() != file) continue;
            // Without a commit, r's destructor closes the stream and removes the part.
            const std::unique_ptr<Replacement> r = std::move(*it);
            created_.erase(it);
            return keep && r->commit() ? 0 : EOF;
        }
        // Not from create, so keep has no effect.
        return std::fclose(file);
    }

private:
    std::vector<std::unique_ptr<Replacement>> created_;
};

}  // namespace

std::unique_ptr<platform::Disk> posix_disk() { return std::make_unique<PosixDisk>(); }

}  // namespace host

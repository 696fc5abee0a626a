#include "platform/host/posix/replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "platform/host/core/pending_parts.h"
#include "platform/host/posix/signals.h"

namespace host {

namespace {

// --- names ---------------------------------------------------------------------------------------

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// part made a name in folder that no file has yet, of a fixed length whatever the destination's (a
// name as long as the file system allows still has a part beside it), and make() a file under it;
// another name is tried while the name is taken. False with errno, and part empty.
template <class Make>
bool name_part(std::string& part, const std::string& folder, Make make) {
    for (int i = 0; i < part_name_tries; ++i) {
        part = folder + "/" + part_name<char>(false);
        if (make()) return true;
        part.clear();
        if (errno != EEXIST) return false;
    }
    return false;
}

// fd's file under a new name (it has none yet).
bool link_anonymous(int fd, const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return false;
    return ::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0;  // no /proc: as a privileged process may
}

}  // namespace

// --- where a name leads --------------------------------------------------------------------------

bool find_destination(const char* name, Destination& d) {
    d = Destination{};
    d.path = name;
    if (d.path.empty()) {  // no file can be made under it
        errno = ENOENT;
        return false;
    }
    struct stat s;
    if (::lstat(name, &s) != 0) return errno == ENOENT;  // nothing there: a file to be made
    const bool link = S_ISLNK(s.st_mode);
    if (!link || ::stat(name, &s) == 0) {
        d.exists = true;
        d.found = s;
        d.in_place = !S_ISREG(s.st_mode);
        for (int stream = 0; stream <= 2 && link && !d.in_place; ++stream) {
            struct stat open;
            d.in_place = ::fstat(stream, &open) == 0 && open.st_dev == s.st_dev && open.st_ino == s.st_ino;
        }
        if (!link || d.in_place) return true;
    } else if (errno != ENOENT) {
        return false;
    }
    // The links, one by one, to the file they reach or to the name of one yet to be made.
    for (int links = 0; links < 40; ++links) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(d.path.c_str(), target, sizeof target);
        if (n == sizeof target) errno = ENAMETOOLONG;
        if (n < 0 || n == sizeof target) return false;
        const std::string to(target, static_cast<std::size_t>(n));
        d.path = to[0] == '/' ? to : folder_of(d.path) + "/" + to;
        if (::lstat(d.path.c_str(), &s) != 0) return errno == ENOENT;
        if (!S_ISLNK(s.st_mode)) return true;
    }
    errno = ELOOP;
    return false;
}

// --- the replacement -----------------------------------------------------------------------------

bool may_be_written(const Destination& d) {
    if (!d.exists) return true;
    if (::faccessat(AT_FDCWD, d.path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    if (d.in_place) return true;
    const std::string folder = folder_of(d.path);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    // A sticky folder (as /tmp) lets a file be moved over only by its owner, the folder's owner or a
    // privileged process.
    const uid_t self = ::geteuid();
    if (self == 0 || d.found.st_uid == self) return true;
    struct stat f;
    if (::stat(folder.c_str(), &f) != 0) return false;
    if (!(f.st_mode & S_ISVTX) || f.st_uid == self) return true;
    errno = EPERM;
    return false;
}

bool holds_screen_image(int fd, std::uint8_t (&first)[dos::screen_image_bytes]) {
    const ssize_t n = ::pread(fd, first, sizeof first, 0);  // a regular file's read is short only at its end
    return n > 0 && dos::holds_screen_image(first, static_cast<unsigned>(n));
}

bool holds_screen_image(const Destination& d) {
    if (!d.exists || d.in_place || !S_ISREG(d.found.st_mode)) return false;
    const int fd = ::open(d.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    std::uint8_t first[dos::screen_image_bytes];
    const bool held = fd >= 0 && holds_screen_image(fd, first);
    if (fd >= 0) ::close(fd);
    return held;
}

std::unique_ptr<Replacement> Replacement::begin(const Destination& d) {
    if (!may_be_written(d)) return nullptr;
    if (holds_screen_image(d)) {
        errno = EEXIST;
        return nullptr;
    }
    std::unique_ptr<Replacement> r(new Replacement(d));
    return r->open() ? std::move(r) : nullptr;
}

// Not a regular file (a device, a FIFO), or a standard stream: written through its name. Else the new
// file in the destination's folder: without a name where the file system allows it (a signal, even
// SIGKILL, then leaves nothing), else under a name of its own that a signal removes.
bool Replacement::open() {
    const std::string folder = folder_of(to_.path);
    int fd = -1;
    if (to_.in_place) {
        fd = ::open(to_.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } else {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        anonymous_ = fd >= 0;
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT))
            return false;  // a name would not be had either
#endif
        if (fd < 0)
            name_part(part_, folder, [&] {
                SignalsHeld held;
                add_part(part_);
                fd = ::open(part_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd >= 0) return true;
                const KeptErrno kept;
                drop_part(part_);
                return false;
            });
    }
    if (fd < 0) return false;
    if ((to_.in_place || !to_.exists || keep_permissions(fd)) && (stream_ = ::fdopen(fd, "wb"))) return true;
    const KeptErrno kept;
    ::close(fd);
    forget_part();
    return false;
}

// The old file's permissions, and its owner and group where this process may give them: the group
// alone where only that may be given (a member of it writing another user's file). A file system that
// keeps no permissions of its own (FAT) may refuse: then the new file may be as open as the old one,
// never more.
bool Replacement::keep_permissions(int fd) const {
    const mode_t old_mode = to_.found.st_mode & 0777;
    if ((to_.found.st_uid != ::geteuid() || to_.found.st_gid != ::getegid()) &&
        ::fchown(fd, to_.found.st_uid, to_.found.st_gid) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), to_.found.st_gid);
    if (::fchmod(fd, old_mode) == 0) return true;
    const KeptErrno kept;
    struct stat s;
    return ::fstat(fd, &s) == 0 && (s.st_mode & 0777 & ~old_mode) == 0;
}

void Replacement::reserve([[maybe_unused]] std::size_t size) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (to_.in_place || !stream_ || size == 0) return;  // only a file of its own, new
    std::fflush(stream_);
    (void)::fallocate(fileno(stream_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
#endif
}

bool Replacement::commit() {
    std::FILE* stream = std::exchange(stream_, nullptr);
    if (to_.in_place) return std::fclose(stream) == 0;
    // The bytes in the file, and the file closed, before it takes any name.
    int error = 0, kept = -1;
    if (std::fflush(stream) != 0 || (anonymous_ && (kept = ::dup(fileno(stream))) < 0)) error = errno;
    if (std::fclose(stream) != 0 && !error) error = errno;
    SignalsHeld held;  // between a name and the move, and until a name left is removed, a signal waits
    const bool placed = !error && put_in_place(kept);
    if (!placed && !error) error = errno;
    if (kept >= 0) ::close(kept);
    forget_part();
    errno = error;
    return placed;
}

// Called with the signals held; a name it leaves is forgotten after.
bool Replacement::put_in_place(int kept) {
    if (anonymous_) {
        if (!to_.exists && link_anonymous(kept, to_.path)) return true;
        if (!to_.exists && errno != EEXIST) return false;
        // A name of its own first (another writer made the destination meanwhile, or it was there):
        // a link cannot replace a file, a move can. The name lives only while the signals are held,
        // so no handler is needed to remove it.
        if (!name_part(part_, folder_of(to_.path), [&] { return link_anonymous(kept, part_); })) return false;
    }
    if (std::rename(part_.c_str(), to_.path.c_str()) != 0) return false;
    drop_part(part_);
    part_.clear();
    return true;
}

void Replacement::forget_part() {
    if (part_.empty()) return;
    SignalsHeld held;
    ::unlink(part_.c_str());
    drop_part(part_);
    part_.clear();
}

Replacement::~Replacement() {
    if (stream_) std::fclose(stream_);  // in place (a device, a FIFO), what reached it stays
    forget_part();
}

}  // namespace host

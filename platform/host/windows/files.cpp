// The disk (file identity by volume and file index, files written whole beside what they
// replace), and the snapshot's file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/windows/win.h"

namespace host::win {

namespace {

struct Identity {
    DWORD volume, high, low;
    friend bool operator==(const Identity&, const Identity&) = default;
};

std::optional<Identity> identity_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return std::nullopt;
    return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The named thing, opened for no access at all, following links; folders too.
HANDLE open_existing(const char* name) {
    return CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<Identity> identity_of(const char* name) {
    HANDLE h = open_existing(name);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto id = identity_of(h);
    CloseHandle(h);
    return id;
}

// Files made beside their destinations, for the console's Ctrl+C, Ctrl+Break and close to remove
// (on a thread of the system's own) before the process ends.
struct Parts {
    static constexpr int slots = 4;
    char names[slots][MAX_PATH];
    volatile LONG used[slots] = {};
    bool handler = false;
} parts;

BOOL WINAPI on_console_event(DWORD) {
    for (int i = 0; i < Parts::slots; ++i)
        if (parts.used[i]) DeleteFileA(parts.names[i]);
    return FALSE;  // and the event's usual end
}

int add_part(const std::string& name) {
    if (!parts.handler) parts.handler = SetConsoleCtrlHandler(on_console_event, TRUE);
    for (int i = 0; i < Parts::slots; ++i) {
        if (parts.used[i] || name.size() >= MAX_PATH) continue;
        std::memcpy(parts.names[i], name.c_str(), name.size() + 1);
        parts.used[i] = 1;
        return i;
    }
    return -1;
}

void drop_part(int slot) {
    if (slot >= 0) parts.used[slot] = 0;
}

std::string folder_of(const std::string& name) {
    const auto cut = name.find_last_of("/\\:");
    return cut == std::string::npos ? "." : name.substr(0, cut + 1);
}

class Disk : public platform::Disk {
public:
    bool may_name(const char* name, std::FILE* open) override {
        const auto opened = identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(open))));
        if (!opened) return true;
        HANDLE h = open_existing(name);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();  // only "nothing there" is sure
            return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        }
        // A device (NUL, CON) is no file on a disk, so not the open one, which is.
        const bool disk_file = GetFileType(h) == FILE_TYPE_DISK;
        const auto named = identity_of(h);
        CloseHandle(h);
        return disk_file && (!named || *named == *opened);
    }

    std::FILE* open(const char* name) override { return std::fopen(name, "rb"); }  // a folder is refused here

    std::FILE* create(const char* name) override {
        const DWORD attributes = GetFileAttributesA(name);
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
            errno = EACCES;
            return nullptr;
        }
        if ((!exists && GetLastError() != ERROR_FILE_NOT_FOUND) || (exists && !plain_file(name)))
            return std::fopen(name, "wb");  // a device (NUL, CON), or a name the open itself refuses
        // Beside it, under a name of its own.
        char part[MAX_PATH];
        if (!GetTempFileNameA(folder_of(name).c_str(), "dsv", 0, part))
            return exists ? std::fopen(name, "wb") : nullptr;  // a folder that may not be written: in place
        Created c{nullptr, name, part, add_part(part)};
        HANDLE h = CreateFileA(part, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, TRUNCATE_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        const int fd = h == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        c.file = fd < 0 ? nullptr : _fdopen(fd, "wb");
        if (!c.file) {
            if (fd >= 0) _close(fd);
            else if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            DeleteFileA(part);
            drop_part(c.slot);
            errno = EACCES;
            return nullptr;
        }
        created_.push_back(c);
        return c.file;
    }

    int close_created(std::FILE* file, bool keep) override {
        for (auto it = created_.begin(); it != created_.end(); ++it) {
            if (it->file != file) continue;
            const Created c = *it;
            created_.erase(it);
            // The old file's attributes and security kept where it can be replaced, else moved over.
            bool placed = std::fclose(file) == 0 && keep;
            placed = placed && (ReplaceFileA(c.name.c_str(), c.part.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                             nullptr, nullptr) ||
                                MoveFileExA(c.part.c_str(), c.name.c_str(), MOVEFILE_REPLACE_EXISTING));
            if (!placed) DeleteFileA(c.part.c_str());
            drop_part(c.slot);
            return placed ? 0 : EOF;
        }
        return std::fclose(file);
    }

private:
    struct Created {
        std::FILE* file;
        std::string name, part;
        int slot;
    };

    static bool plain_file(const char* name) {
        HANDLE h = open_existing(name);
        if (h == INVALID_HANDLE_VALUE) return false;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool plain = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        CloseHandle(h);
        return plain;
    }

    std::vector<Created> created_;
};

// The snapshot's file: checked as on every host, then made beside its name and put in its place as
// the disk does a program's output.
class SnapshotFile : public host::SnapshotFile {
public:
    SnapshotFile(std::string name, const std::vector<std::string>& arguments) : name_(std::move(name)) {
        for (const std::string& a : arguments) {
            if (const auto id = identity_of(a.c_str())) {
                own_files_.push_back(*id);
            } else {
                const DWORD error = GetLastError();
                if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) unknown_own_file_ = true;
            }
        }
    }

    const std::string& name() const override { return name_; }

    Check check() override {
        HANDLE h = open_existing(name_.c_str());
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) return Check::may_write;
            errno = error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
            return error == ERROR_PATH_NOT_FOUND ? Check::may_write : Check::unknown;
        }
        const auto id = identity_of(h);
        const DWORD type = GetFileType(h);
        BY_HANDLE_FILE_INFORMATION info{};
        GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        if (type != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Check::not_regular;
        for (const Identity& own : own_files_)
            if (id && *id == own) return Check::program_file;
        if (unknown_own_file_ || !id) return Check::maybe_program_file;
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return Check::not_writable;
        return Check::may_write;
    }

    std::FILE* begin(std::string& target, std::size_t) override {
        target = name_;
        return stream_ = disk_.create(name_.c_str());
    }
    bool commit() override {
        std::FILE* f = std::exchange(stream_, nullptr);
        return f && disk_.close_created(f, true) == 0;
    }
    void discard() override {
        if (stream_) disk_.close_created(std::exchange(stream_, nullptr), false);
    }

private:
    std::string name_;
    std::vector<Identity> own_files_;
    bool unknown_own_file_ = false;
    Disk disk_;
    std::FILE* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<platform::Disk> disk() { return std::make_unique<Disk>(); }
std::unique_ptr<host::SnapshotFile> snapshot_file(const std::string& name, const std::vector<std::string>& arguments) {
    return std::make_unique<SnapshotFile>(name, arguments);
}

}  // namespace host::win

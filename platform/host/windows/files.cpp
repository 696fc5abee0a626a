// The disk (file identity by volume and file index, files written whole beside what they
// replace), and the snapshot's file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/host/core/pending_parts.h"
#include "platform/host/windows/win.h"
#include "platform/wildcard.h"

namespace host::win {

namespace {

// The longest path the wide calls take, in the \\?\ form, and its end.
constexpr std::size_t longest_path = 32768;

// A path as the wide calls take it: as given while it fits in MAX_PATH; past that, whole and in
// the \\?\ form, which has no such limit but takes no "/", "." or "..", hence the full path.
std::wstring long_form(const std::wstring& path) {
    const DWORD room = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);  // its end too
    if (room <= MAX_PATH) return path;
    std::wstring full(room, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), room, full.data(), nullptr);
    if (length == 0 || length >= room) return path;
    full.resize(length);
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

// One of the program's names (its arguments, the snapshot's setting).
std::wstring path_of(const char* name) { return long_form(wide(name)); }

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EACCES;
    }
}

// No file, and errno the error.
std::FILE* refused(int error) {
    errno = error;
    return nullptr;
}

using Identity = host::SnapshotFile::Identity;

std::optional<Identity> identity_of(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return std::nullopt;
    return Identity{info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

bool nothing_there(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What a name reaches, its symbolic links followed (a hard link is a name of its own).
struct Reached {
    DWORD error = 0;    // the system's, when nothing there could be opened
    bool disk = false;  // on a disk: not a device (NUL, CON)
    std::optional<Identity> identity;
    DWORD attributes = 0;
    std::wstring final;  // its own path, where the file system can say
    bool plain() const { return disk && identity && !(attributes & FILE_ATTRIBUTE_DIRECTORY); }
};

Reached reach(const std::wstring& path) {
    Reached r;
    // Opened for no access at all, so that anything can be; folders too.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        r.error = GetLastError();
        return r;
    }
    r.disk = GetFileType(h) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info{};
    r.identity = identity_of(h, info);
    r.attributes = info.dwFileAttributes;
    r.final.resize(longest_path);
    const DWORD length =
        GetFinalPathNameByHandleW(h, r.final.data(), longest_path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    r.final.resize(length < longest_path ? length : 0);
    CloseHandle(h);
    return r;
}

// Whether the file's first bytes make it a screen image file; one that cannot be read is not known
// to be one.
bool holds_screen_image(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::uint8_t first[dos::screen_image_bytes];
    DWORD got = 0;
    const bool read = ReadFile(h, first, sizeof first, &got, nullptr);
    CloseHandle(h);
    return read && dos::holds_screen_image(first, got);
}

// Removed by the console's Ctrl+C, Ctrl+Break and close before the process ends.
PendingParts<wchar_t, longest_path> parts;

BOOL WINAPI on_console_event(DWORD) {
    parts.remove_all(DeleteFileW);
    return FALSE;  // and the event's usual end
}

void add_part(const std::wstring& name) {
    static const bool handler = SetConsoleCtrlHandler(on_console_event, TRUE);
    if (handler) parts.add(name);
}

std::wstring folder_of(const std::wstring& path) {
    const auto cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? L"" : path.substr(0, cut + 1);
}

// A new file in folder, of a name no file there has (".dosv-" and six letters or digits), open to
// be written; INVALID_HANDLE_VALUE with the system's error.
HANDLE make_part(const std::wstring& folder, std::wstring& part) {
    for (int i = 0; i < part_name_tries; ++i) {
        part = long_form(folder + part_name<wchar_t>(true));
        HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

// A stream over a file the wide calls opened; nullptr with errno, and the handle closed.
std::FILE* stream_of(HANDLE h, int flags, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, mode);
    if (!file) {
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
        errno = EMFILE;
    }
    return file;
}

class Disk : public platform::Disk {
public:
    bool may_name(const char* name, std::FILE* open) override {
        BY_HANDLE_FILE_INFORMATION info;
        const auto opened = identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(open))), info);
        if (!opened) return true;
        const Reached named = reach(path_of(name));
        if (named.error) return !nothing_there(named.error);  // only "nothing there" is sure
        // A device (NUL, CON) is no file on a disk, so not the open one, which is.
        return named.disk && (!named.identity || *named.identity == *opened);
    }

    std::FILE* open(const char* name) override {
        const std::wstring path = path_of(name);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {  // a folder is refused here
            const DWORD error = GetLastError();
            const DWORD attributes = GetFileAttributesW(path.c_str());
            const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
            return refused(folder ? EISDIR : errno_of(error));
        }
        return stream_of(h, _O_RDONLY, "rb");
    }

    std::FILE* create(const char* name) override {
        const std::wstring path = path_of(name);
        const bool missing =
            GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
        const Reached there = missing ? Reached{} : reach(path);
        // A device (NUL, CON), or a name the open itself refuses.
        if (!missing && !there.plain()) return std::fopen(name, "wb");
        // The file there as it is reached, the name's links followed.
        const std::wstring destination = there.final.empty() ? path : there.final;
        if (there.attributes & FILE_ATTRIBUTE_READONLY) return refused(EACCES);
        if (!missing && holds_screen_image(destination)) return refused(EEXIST);
        // Beside it, under a name of its own; never in its place when there is no room for that.
        Created c{nullptr, destination, L""};
        HANDLE h = make_part(folder_of(c.name), c.part);
        if (h == INVALID_HANDLE_VALUE) return refused(errno_of(GetLastError()));
        add_part(c.part);
        c.file = stream_of(h, 0, "wb");
        if (!c.file) {
            DeleteFileW(c.part.c_str());
            parts.drop(c.part);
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
            placed = placed && (ReplaceFileW(c.name.c_str(), c.part.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                             nullptr, nullptr) ||
                                MoveFileExW(c.part.c_str(), c.name.c_str(), MOVEFILE_REPLACE_EXISTING));
            if (!placed) DeleteFileW(c.part.c_str());
            parts.drop(c.part);
            return placed ? 0 : EOF;
        }
        return std::fclose(file);
    }

private:
    struct Created {
        std::FILE* file;
        std::wstring name, part;  // name: the file replaced, where the given name's links lead
    };

    std::vector<Created> created_;
};

// The snapshot's file, made beside its name and put in its place as the disk does a program's output.
class SnapshotFile : public host::SnapshotFile {
public:
    using host::SnapshotFile::SnapshotFile;

    Found look(const std::string& name) override {
        path_ = path_of(name.c_str());
        const Reached r = reach(path_);
        attributes_ = r.attributes;
        if (nothing_there(r.error)) return {Kind::nothing, {}};
        if (r.error) {
            errno = EACCES;
            return {Kind::unknown, {}};
        }
        if (!r.disk || (attributes_ & FILE_ATTRIBUTE_DIRECTORY)) return {Kind::other, {}};
        return {Kind::file, r.identity};
    }

    bool holds_screen_image() override { return win::holds_screen_image(path_); }
    bool may_be_written() override { return !(attributes_ & FILE_ATTRIBUTE_READONLY); }

    std::FILE* begin(std::string& target, std::size_t) override {
        target = name();
        return stream_ = disk_.create(name().c_str());
    }
    bool commit() override {
        std::FILE* f = std::exchange(stream_, nullptr);
        return f && disk_.close_created(f, true) == 0;
    }
    void discard() override {
        if (stream_) disk_.close_created(std::exchange(stream_, nullptr), false);
    }

private:
    std::wstring path_;
    DWORD attributes_ = 0;
    Disk disk_;
    std::FILE* stream_ = nullptr;
};

// A name found on the disk in the ANSI code page, as the C runtime gives the command line; empty when
// a character has no place in it.
std::string ansi(const wchar_t* name) {
    const bool utf8 = GetACP() == CP_UTF8;  // every character has one; the call then takes no check
    BOOL lost = FALSE;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = WideCharToMultiByte(CP_ACP, flags, name, -1, nullptr, 0, nullptr, utf8 ? nullptr : &lost);
    if (length <= 1 || lost) return "";
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, name, -1, text.data(), length, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

}  // namespace

std::unique_ptr<platform::Disk> disk() { return std::make_unique<Disk>(); }
std::unique_ptr<host::SnapshotFile> snapshot_file(const std::string& name, const std::vector<std::string>& arguments) {
    return std::make_unique<SnapshotFile>(name, arguments);
}

std::vector<std::string> files_named(const std::string& pattern) {
    constexpr DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(path_of(pattern.c_str()).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        if (entry.dwFileAttributes & not_plain) continue;
        // A name the code page cannot spell is given by the file's short name, which it can.
        found.emplace_back(ansi(entry.cFileName).empty() ? entry.cAlternateFileName : entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    // In the order of their names, as NTFS gives them and the same on every disk.
    std::sort(found.begin(), found.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    const std::string folder = pattern.substr(0, wildcard::folder_length(pattern.data(), pattern.size()));
    std::vector<std::string> names;
    for (const std::wstring& name : found)
        if (const std::string spelled = ansi(name.c_str()); !spelled.empty()) names.push_back(folder + spelled);
    return names;
}

}  // namespace host::win

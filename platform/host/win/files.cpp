// The disk (file identity by volume and file index, files written whole beside what they
// replace), and the PNG snapshot (written with
// stb_image_write, Debian's libstb-dev: one header, no DLL beside the program).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/win/win.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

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

std::string last_error() {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof text, nullptr);
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s;
}

class Snapshot : public platform::KeyWaitHook {
public:
    Snapshot(std::string path, const std::vector<std::string>& arguments) : path_(std::move(path)) {
        for (const std::string& a : arguments)
            if (const auto id = identity_of(a.c_str())) own_files_.push_back(*id);
    }

    void key_wait(const vga::Vga& vga) override {
        if (!vga.graphics()) return;
        if (const std::string why = refused(); !why.empty()) return note("no snapshot is written to " + path_ + ": " + why);
        std::vector<vga::Rgb> frame;
        vga.scan_out(frame);
        std::vector<unsigned char> png;
        stbi_write_png_to_func([](void* out, void* data, int size) {
            auto* bytes = static_cast<unsigned char*>(data);
            static_cast<std::vector<unsigned char>*>(out)->insert(static_cast<std::vector<unsigned char>*>(out)->end(),
                                                                   bytes, bytes + size);
        }, &png, vga.width(), vga.height(), 3, frame.data(), vga.width() * 3);
        // Beside the target under a name of its own, then put in its place: a reader never sees half a picture.
        const std::string part = path_ + "." + std::to_string(GetCurrentProcessId()) + ".part";
        const int slot = add_part(part);
        HANDLE h = CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool wrote = h != INVALID_HANDLE_VALUE && !png.empty() &&
                           WriteFile(h, png.data(), static_cast<DWORD>(png.size()), &written, nullptr) &&
                           written == png.size();
        std::string why = wrote ? "" : last_error();
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (wrote && !MoveFileExA(part.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) why = last_error();
        if (!why.empty()) {
            DeleteFileA(part.c_str());
            note("the snapshot could not be written to " + path_ + ": " + why);
        }
        drop_part(slot);
    }

private:
    // A name that reaches the program's own files, or something that is not a plain file, is never replaced.
    std::string refused() const {
        HANDLE h = open_existing(path_.c_str());
        if (h == INVALID_HANDLE_VALUE) return "";  // nothing there yet
        const auto id = identity_of(h);
        const DWORD type = GetFileType(h);
        BY_HANDLE_FILE_INFORMATION info{};
        GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        for (const Identity& own : own_files_)
            if (id && *id == own) return "it is one of the program's own files";
        if (type != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return "it is not a regular file";
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return "it may not be written, and is left as it is";
        return "";
    }
    void note(const std::string& what) {
        if (noted_) return;
        noted_ = true;
        std::fprintf(stderr, "DOSV_SNAPSHOT: %s\n", what.c_str());
    }

    std::string path_;
    std::vector<Identity> own_files_;
    bool noted_ = false;
};

}  // namespace

std::unique_ptr<platform::Disk> disk() { return std::make_unique<Disk>(); }
std::unique_ptr<platform::KeyWaitHook> snapshot(const std::string& path, const std::vector<std::string>& arguments) {
    return std::make_unique<Snapshot>(path, arguments);
}

}  // namespace host::win

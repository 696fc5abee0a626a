// File identity by volume and file index, and the PNG snapshot (written with
// stb_image_write, Debian's libstb-dev: one header, no DLL beside the program).
#include <io.h>
#include <windows.h>

#include <cstdio>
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

class FileIdentity : public platform::FileIdentity {
public:
    bool same_file(const char* name, std::FILE* open) override {
        const auto named = identity_of(name);
        const auto opened = identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(open))));
        return named && opened && *named == *opened;
    }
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

std::unique_ptr<platform::FileIdentity> file_identity() { return std::make_unique<FileIdentity>(); }
std::unique_ptr<platform::KeyWaitHook> snapshot(const std::string& path, const std::vector<std::string>& arguments) {
    return std::make_unique<Snapshot>(path, arguments);
}

}  // namespace host::win

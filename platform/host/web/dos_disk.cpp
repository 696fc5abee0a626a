#include "platform/host/web/dos_disk.h"

#include <dirent.h>
#include <emscripten.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/posix/disk.h"

namespace host {

namespace {

// One part of a path as DOS reads it, by the page's rule of DOS names (its dos_names.js), into form; 0
// when DOS refuses it.
// clang-format off
EM_JS(int, page_dos_part, (const char* part, char* form, int size), {
    const name = Module.dosv.dosPart(UTF8ToString(part));
    if (name === null) return 0;
    stringToUTF8(name, form, size);
    return 1;
});
// clang-format on

std::optional<std::string> dos_part(std::string_view part) {
    char form[64];  // twelve letters of up to four bytes each
    if (!page_dos_part(std::string(part).c_str(), form, sizeof form)) return std::nullopt;
    return std::string(form);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_without_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The name the module's file system has for what DOS calls name: each part that is there under
// any case as it is there, each other one in its DOS form. Nothing when DOS refuses a part.
std::optional<std::string> resolve(const char* name) {
    std::string path(name), resolved;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty()) return std::nullopt;
    std::size_t at = 0;
    if (path[0] == '/') {
        resolved = "/";
        at = 1;
    }
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string_view part = std::string_view(path).substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        const std::optional<std::string> wanted = dos_part(part);
        if (!wanted) return std::nullopt;
        std::string found = *wanted;
        if (DIR* dir = ::opendir(resolved.empty() ? "." : resolved.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (same_without_case(entry->d_name, *wanted)) {
                    found = entry->d_name;
                    break;
                }
            ::closedir(dir);
        }
        if (!resolved.empty() && resolved.back() != '/') resolved += '/';
        resolved += found;
    }
    return resolved;
}

class DosDisk : public platform::Disk {
public:
    bool may_name(const char* name, std::FILE* open) override {
        const std::optional<std::string> path = resolve(name);
        return path && disk_->may_name(path->c_str(), open);
    }

    std::FILE* open(const char* name) override {
        const std::optional<std::string> path = resolve(name);
        if (!path) {
            errno = ENOENT;  // as DOS says of a name it cannot hold: nothing is there
            return nullptr;
        }
        return disk_->open(path->c_str());
    }

    std::FILE* create(const char* name) override {
        const std::optional<std::string> path = resolve(name);
        if (!path) {
            errno = ENOENT;
            return nullptr;
        }
        return disk_->create(path->c_str());
    }

    int close_created(std::FILE* file, bool keep) override { return disk_->close_created(file, keep); }

private:
    std::unique_ptr<platform::Disk> disk_ = posix_disk();
};

}  // namespace

std::unique_ptr<platform::Disk> dos_disk() { return std::make_unique<DosDisk>(); }

}  // namespace host

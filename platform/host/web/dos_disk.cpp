#include "platform/host/web/dos_disk.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/posix/disk.h"

namespace host {

namespace {

// The name the module's file system has for what DOS calls name: a path as the page's rule of DOS
// names (its dos_names.js) has it, the name every file on the page's disk has; nothing when DOS
// refuses a part of it.
// clang-format off
EM_JS(char*, page_dos_path, (const char* name), {
    const path = Module.dosv.dosPath(UTF8ToString(name));
    if (path === null) return 0;
    const size = lengthBytesUTF8(path) + 1;
    const bytes = _malloc(size);
    stringToUTF8(path, bytes, size);
    return bytes;
});
// clang-format on

std::optional<std::string> resolve(const char* name) {
    const std::unique_ptr<char, void (*)(void*)> path(page_dos_path(name), std::free);
    return path ? std::optional<std::string>(path.get()) : std::nullopt;
}

class DosDisk : public platform::Disk {
public:
    bool may_name(const char* name, std::FILE* open) override {
        const std::optional<std::string> path = resolve(name);
        return path && disk_->may_name(path->c_str(), open);
    }
    std::FILE* open(const char* name) override { return on_disk(&platform::Disk::open, name); }
    std::FILE* create(const char* name) override { return on_disk(&platform::Disk::create, name); }
    int close_created(std::FILE* file, bool keep) override { return disk_->close_created(file, keep); }

private:
    std::FILE* on_disk(std::FILE* (platform::Disk::*call)(const char*), const char* name) {
        const std::optional<std::string> path = resolve(name);
        if (path) return (disk_.get()->*call)(path->c_str());
        errno = ENOENT;  // as DOS says of a name it cannot hold: nothing is there
        return nullptr;
    }

    std::unique_ptr<platform::Disk> disk_ = posix_disk();
};

}  // namespace

std::unique_ptr<platform::Disk> dos_disk() { return std::make_unique<DosDisk>(); }

}  // namespace host

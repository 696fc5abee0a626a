#include "platform/host/posix/snapshot_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/host/posix/replacement.h"

namespace host {

namespace {

SnapshotFile::Found found(const struct stat& s) {
    if (!S_ISREG(s.st_mode)) return {SnapshotFile::Kind::other, std::nullopt};
    return {SnapshotFile::Kind::file, SnapshotFile::Identity{s.st_dev, s.st_ino}};
}

class PosixSnapshotFile : public SnapshotFile {
public:
    using SnapshotFile::SnapshotFile;

    Found argument(const std::string& name) override {
        struct stat s;
        if (::stat(name.c_str(), &s) == 0) return found(s);
        return {errno == ENOENT || errno == ENOTDIR ? Kind::nothing : Kind::unknown, std::nullopt};
    }

    Found look() override {
        if (!find_destination(name().c_str(), destination_)) return {Kind::unknown, std::nullopt};
        return destination_.exists ? found(destination_.found) : Found{Kind::nothing, std::nullopt};
    }

    bool holds_screen_image() override { return host::holds_screen_image(destination_); }

    bool may_be_written() override {
        return host::may_be_written(destination_) || (errno != EACCES && errno != EPERM && errno != EROFS);
    }

    std::FILE* begin(std::string& target, std::size_t size) override {
        target = destination_.path;
        replacement_ = Replacement::begin(destination_);
        if (replacement_) replacement_->reserve(size);
        return replacement_ ? replacement_->stream() : nullptr;
    }

    bool commit() override {
        const bool done = replacement_->commit();
        replacement_.reset();
        return done;
    }

    void discard() override { replacement_.reset(); }

private:
    Destination destination_;
    std::unique_ptr<Replacement> replacement_;
};

}  // namespace

std::unique_ptr<SnapshotFile> posix_snapshot_file(std::string name, const std::vector<std::string>& program_arguments) {
    return std::make_unique<PosixSnapshotFile>(std::move(name), program_arguments);
}

}  // namespace host

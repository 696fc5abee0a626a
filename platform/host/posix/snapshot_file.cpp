/*
 * Answers questions about the snapshot's destination and replaces it. look() fills destination_,
 * which the checks and begin() then read, so it comes first; commit() or discard() ends the
 * replacement begin() made.
 */
#include "platform/host/posix/snapshot_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/host/posix/replacement.h"

namespace host {

namespace {

class PosixSnapshotFile : public SnapshotFile {
public:
    using SnapshotFile::SnapshotFile;

    Found look(const std::string& name) override {
        if (!find_destination(name.c_str(), destination_)) return {Kind::unknown, std::nullopt};
        const struct stat& s = destination_.found;
        if (!destination_.exists) return {Kind::nothing, std::nullopt};
        if (!S_ISREG(s.st_mode)) return {Kind::other, std::nullopt};
        return {Kind::file, Identity{s.st_dev, s.st_ino}};
    }

    bool holds_screen_image() override { return host::holds_screen_image(destination_); }

    bool may_be_written() override {
        // The errno left by the failed check decides: only EACCES, EPERM and EROFS mean no, so a
        // failure with ENOSPC, say, still gives true.
        return host::may_be_written(destination_) || (errno != EACCES && errno != EPERM && errno != EROFS);
    }

    std::FILE* begin(std::string& target, std::size_t size) override {
        // Set before anything can fail, so the caller has the path even when null is returned.
        target = destination_.path;
        replacement_ = Replacement::begin(destination_);
        if (replacement_) replacement_->reserve(size);
        return replacement_ ? replacement_->stream() : nullptr;
    }

    // Needs a begin() that gave a stream. The member is emptied first, and the replacement is
    // destroyed once its commit has returned, whatever the result.
    bool commit() override { return std::exchange(replacement_, nullptr)->commit(); }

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

#include "platform/host/posix/snapshot_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/host/posix/replacement.h"

namespace host {

namespace {

struct FileId {
    dev_t device;
    ino_t inode;
};

class PosixSnapshotFile : public SnapshotFile {
public:
    PosixSnapshotFile(std::string name, const std::vector<std::string>& program_arguments) : name_(std::move(name)) {
        struct stat s;
        for (const std::string& a : program_arguments) {
            if (::stat(a.c_str(), &s) == 0) {
                if (S_ISREG(s.st_mode)) program_files_.push_back({s.st_dev, s.st_ino});
            } else if (errno != ENOENT && errno != ENOTDIR) {
                unknown_program_file_ = true;  // it may be any file: none that is there is replaced
            }
        }
    }

    const std::string& name() const override { return name_; }

    Check check() override {
        if (!find_destination(name_.c_str(), destination_)) return Check::unknown;
        const Destination& d = destination_;
        if (!d.exists) return Check::may_write;
        if (!S_ISREG(d.found.st_mode)) return Check::not_regular;
        for (const FileId& f : program_files_)
            if (f.device == d.found.st_dev && f.inode == d.found.st_ino) return Check::program_file;
        if (holds_screen_image(d)) return Check::screen_image;
        if (unknown_program_file_) return Check::maybe_program_file;
        if (!may_be_written(d) && (errno == EACCES || errno == EPERM || errno == EROFS)) return Check::not_writable;
        return Check::may_write;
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
    std::string name_;
    Destination destination_;
    std::unique_ptr<Replacement> replacement_;
    std::vector<FileId> program_files_;
    bool unknown_program_file_ = false;  // an argument's file could not be looked at
};

}  // namespace

std::unique_ptr<SnapshotFile> posix_snapshot_file(std::string name, const std::vector<std::string>& program_arguments) {
    return std::make_unique<PosixSnapshotFile>(std::move(name), program_arguments);
}

}  // namespace host

#include "platform/host/snapshot.h"

#include <cstdio>
#include <vector>

#include "platform/host/png_file.h"

namespace host {

namespace {

class Snapshot : public platform::KeyWaitHook {
public:
    explicit Snapshot(std::string path) : path_(std::move(path)) {}

    void key_wait(const vga::Vga& vga) override {
        if (!vga.graphics()) return;
        vga.scan_out(frame_);
        // Written beside the file and renamed over it, so a reader never sees half a picture.
        const std::string part = path_ + ".part";
        if (!write_png(part, vga.width(), vga.height(), frame_) || std::rename(part.c_str(), path_.c_str()) != 0)
            std::remove(part.c_str());
    }

private:
    std::string path_;
    std::vector<vga::Rgb> frame_;
};

}  // namespace

std::unique_ptr<platform::KeyWaitHook> snapshot(std::string path) { return std::make_unique<Snapshot>(std::move(path)); }

}  // namespace host

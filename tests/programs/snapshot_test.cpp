// The snapshot: a palette PNG of the screen at the key wait, which decodes to
// scan-out's picture, pixel for pixel, in every view.
#include "platform/host/core/snapshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <memory>
#include <string>

#include "generated/catalogue.h"
#include "platform/host/posix/snapshot_file.h"
#include "support.h"

namespace {

// The snapshot PNG decoded, as 8-bit RGB; `palette` says whether the file is a palette picture.
test::Screen decode_png(const std::string& path, bool& palette) {
    test::Screen s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return s;
    palette = image.format & PNG_FORMAT_FLAG_COLORMAP;
    image.format = PNG_FORMAT_RGB;
    s.width = static_cast<int>(image.width);
    s.height = static_cast<int>(image.height);
    s.pixels.resize(static_cast<std::size_t>(s.width) * s.height);
    if (!png_image_finish_read(&image, nullptr, s.pixels.data(), 0, nullptr)) s.pixels.clear();
    return s;
}

// The snapshot is a palette PNG; decoded, it is scan-out's picture, pixel for pixel.
TEST(Snapshot, decodes_to_the_screen_of_every_view) {
    test::TempDir dir;
    for (const catalogue::View& v : catalogue::views) {
        const std::string input = test::sample(v.kind.extension).string(), option = v.option;
        const std::string file = std::filesystem::path(input).filename().string();
        const std::string shot = dir.path(file + option + ".png").string();
        platform::Devices devices;
        devices.key_wait_hooks.push_back(host::snapshot(host::posix_snapshot_file(shot, {input, option})));
        test::Screen screen;
        struct Recorder : platform::KeyWaitHook {
            explicit Recorder(test::Screen& screen_) : s(screen_) {}
            void key_wait(const vga::Vga& v) override {
                s.width = v.width();
                s.height = v.height();
                v.scan_out(s.pixels);
            }
            test::Screen& s;
        };
        devices.key_wait_hooks.push_back(std::make_unique<Recorder>(screen));
        platform::Machine machine(std::move(devices));
        machine.run(v.routine, {v.program, input, option});
        bool palette = false;
        EXPECT_TRUE(test::same_picture(screen, decode_png(shot, palette), std::string("snapshot ") + file + option));
        EXPECT_TRUE(palette) << file << option;
    }
}

}  // namespace

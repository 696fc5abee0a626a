// The WebAssembly host: the emulated PC's devices over JavaScript. In a page
// (web/), the page supplies the console, the keys and a canvas for the
// monitor, through Module.dosv; the program yields to the browser at the
// machine's frame points and while it waits for a key (Asyncify). Under node,
// as a command-line program, the console is standard output and error, byte
// for byte, and a key is a byte of standard input.
#include "platform/host/core/start.h"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/host/core/frame_clock.h"
#include "platform/host/posix/disk.h"
#include "platform/host/web/dos_disk.h"

namespace host {

namespace {

// clang-format off
EM_JS(int, page_present, (), { return typeof Module.dosv === "object" ? 1 : 0; });

EM_JS(void, console_write, (int stream, const std::uint8_t* bytes, int length), {
    const data = HEAPU8.slice(bytes, bytes + length);
    if (typeof Module.dosv === "object") Module.dosv.console(stream, data);
    else require("fs").writeSync(stream === 0 ? 1 : 2, data);
});

// A key: its byte, -1 while none has come, -2 at the end of the input (no key will ever come).
EM_JS(int, take_key, (), {
    if (typeof Module.dosv === "object") return Module.dosv.takeKey();
    const byte = Buffer.alloc(1);
    for (;;) {
        try {
            return require("fs").readSync(0, byte, 0, 1, null) === 1 ? byte[0] : -2;
        } catch (e) {
            if (e.code !== "EAGAIN") return -2;
        }
    }
});

EM_JS(void, key_wait_begins, (), { if (typeof Module.dosv === "object") Module.dosv.keyWait(); });

EM_JS(void, show_screen, (const std::uint8_t* rgba, int width, int height), {
    Module.dosv.screen(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
});

EM_JS(void, screen_off, (), { Module.dosv.screen(null, 0, 0); });
// clang-format on

class PageConsole : public platform::Console {
public:
    void write(dos::Stream stream, std::string_view bytes) override {
        console_write(stream == dos::Stream::out ? 0 : 1, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                      static_cast<int>(bytes.size()));
    }
};

class PageKeyboard : public platform::Keyboard {
public:
    std::uint8_t wait_key() override {
        key_wait_begins();
        for (;;) {
            const int key = take_key();
            if (key >= 0) return static_cast<std::uint8_t>(key);
            if (key == -2) return 0;
            emscripten_sleep(16);  // the page goes on meanwhile
        }
    }
};

// The canvas: frames while a program draws, at most one a display refresh, each a
// chance for the browser to show it and to take input.
class CanvasMonitor : public platform::Monitor {
public:
    void mode_set(const vga::Vga& vga) override {
        if (!vga.graphics()) {
            screen_off();
            return;
        }
        clock_.mode_set();
    }

    void frame_due(const vga::Vga& vga) override {
        if (!vga.graphics() || !clock_.due()) return;
        present(vga);
        emscripten_sleep(0);
    }

    void present(const vga::Vga& vga) override {
        clock_.shown();
        if (!vga.graphics()) return;
        // What memory holds for each pixel and the colour each value shows, as the canvas's RGBA, a
        // row at a time.
        const int bits = vga.packed_colours(colours_);
        std::uint32_t rgba_of[256];
        for (int i = 0; i < 256; ++i)
            rgba_of[i] = 0xFF000000u | std::uint32_t{colours_[i].blue} << 16 | std::uint32_t{colours_[i].green} << 8 |
                         colours_[i].red;
        const int width = vga.width();
        const std::size_t pixels = static_cast<std::size_t>(width) * vga.height();
        if (rgba_size_ < pixels) {  // every pixel is written below: no zeros first
            rgba_.reset(new std::uint32_t[pixels]);
            rgba_size_ = pixels;
        }
        row_.resize(static_cast<std::size_t>(width) * bits / 8);
        std::uint64_t pair_of[256];  // two pixels a byte, the left one in the high nibble: both at once
        if (bits == 4)
            for (int i = 0; i < 256; ++i) pair_of[i] = rgba_of[i >> 4] | std::uint64_t{rgba_of[i & 0x0F]} << 32;
        for (int y = 0; y < vga.height(); ++y) {
            vga.scan_out_packed_row(y, row_.data());
            std::uint32_t* out = rgba_.get() + static_cast<std::size_t>(y) * width;
            if (bits == 8)
                for (std::size_t i = 0; i < row_.size(); ++i) out[i] = rgba_of[row_[i]];
            else
                for (std::size_t i = 0; i < row_.size(); ++i) std::memcpy(&out[2 * i], &pair_of[row_[i]], 8);
        }
        show_screen(reinterpret_cast<const std::uint8_t*>(rgba_.get()), vga.width(), vga.height());
    }

    bool wait_key(const vga::Vga& vga) override {
        present(vga);
        return false;  // the page's keyboard takes the key, from the page or a tap on the canvas
    }

private:
    FrameClock clock_;
    std::vector<std::uint8_t> row_;
    std::array<vga::Rgb, 256> colours_{};
    std::unique_ptr<std::uint32_t[]> rgba_;
    std::size_t rgba_size_ = 0;
};

}  // namespace

int start(int argc, char** argv, const platform::ProgramMain& main) {
    platform::Devices devices;
    devices.console = std::make_unique<PageConsole>();
    devices.keyboard = std::make_unique<PageKeyboard>();
    if (page_present()) devices.monitor = std::make_unique<CanvasMonitor>();
    devices.disk = page_present() ? dos_disk() : posix_disk();  // the page's disk as DOS has it

    int status;
    try {
        platform::Machine machine(std::move(devices));
        status = machine.run(main, std::vector<std::string>(argv, argv + argc));
    } catch (const std::bad_alloc&) {
        status = platform::out_of_memory(argc > 0 ? argv[0] : "");
    }
    // The status reaches node's exit, or the page's onExit: a main that has slept once returns to nobody.
    std::exit(status);
}

}  // namespace host

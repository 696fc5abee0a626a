// The WebAssembly host. In a page, Module.dosv supplies the console, the keys and a canvas, and takes
// the snapshot's PNG at each key wait; the program yields to the browser (Asyncify) at frames and key
// waits. Under node the console is standard output and error, a key a byte of standard input, and
// the snapshot a file, as on Linux.
#include "platform/host/core/start.h"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/host/core/frame_clock.h"
#include "platform/host/core/settings.h"
#include "platform/host/core/snapshot.h"
#include "platform/host/posix/disk.h"
#include "platform/host/posix/snapshot_file.h"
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

EM_JS(int, screen_png_wanted, (), {
    return typeof Module.dosv === "object" && typeof Module.dosv.screenPng === "function" ? 1 : 0;
});

// The page is told a snapshot will follow the key wait's start, so that a save asked for meanwhile
// waits for it.
EM_JS(void, screen_png_coming, (), {
    if (typeof Module.dosv.screenPngComing === "function") Module.dosv.screenPngComing();
});

// The snapshot's bytes, the page's own copy.
EM_JS(void, screen_png, (const std::uint8_t* bytes, int length), {
    Module.dosv.screenPng(HEAPU8.slice(bytes, bytes + length));
});

// A variable of the settings, as a string of the heap, or none: in a page, of the page's own object of
// them (Module.dosv.settings) if it gives one; under node, of the process's environment (which the
// program's does not start with).
EM_JS(char*, setting_variable, (const char* name), {
    const variables = typeof Module.dosv === "object" ? Module.dosv.settings : process.env;
    const value = variables ? variables[UTF8ToString(name)] : undefined;
    if (typeof value !== "string") return 0;
    const size = lengthBytesUTF8(value) + 1;
    const bytes = _malloc(size);
    stringToUTF8(value, bytes, size);
    return bytes;
});

// Under node, on the real file system: emscripten's node file system reads and writes every file it
// opens at an offset it keeps itself, which a pipe, a FIFO or a terminal refuses; those are read and
// written where they stand, as the C library's calls do on Linux. The standard streams are named by
// their descriptors, so that what they lead to can be asked (a name of one is then written in place,
// as on Linux).
EM_JS(void, node_streams_as_opened, (), {
    const fs = require("fs");
    const open = FS.open;
    FS.open = function() {
        const stream = open.apply(this, arguments);
        if (stream.nfd !== undefined) {
            const found = fs.fstatSync(stream.nfd);
            stream.seekable = found.isFile() || found.isBlockDevice();
        }
        return stream;
    };
    for (let fd = 0; fd <= 2; ++fd)
        if (FS.streams[fd] && !FS.streams[fd].path) FS.streams[fd].path = "/proc/self/fd/" + fd;
});
// clang-format on

std::string variable(const char* name) {
    const std::unique_ptr<char, decltype(&std::free)> value(setting_variable(name), &std::free);
    return value ? value.get() : "";
}

// Only while the page takes the snapshot: no PNG is made for a page that has no use for it. It is
// made once the key wait has begun and the page has had a turn to show the screen (the screen does
// not change until the key comes): the picture is seen first, and the view costs the page what it
// costs without a PNG (bench/page_runs.py).
class PageSnapshot : public platform::KeyWaitHook {
public:
    void key_wait(const vga::Vga& vga) override {
        pending_ = vga.graphics() && screen_png_wanted() ? &vga : nullptr;
        if (pending_) screen_png_coming();
    }
    // At the key wait, after the page's turn: the same PNG as a snapshot file's, handed to the page.
    void deliver() {
        if (!pending_) return;
        if (snapshot_png(*pending_, png_)) screen_png(png_.data(), static_cast<int>(png_.size()));
        pending_ = nullptr;
    }

private:
    const vga::Vga* pending_ = nullptr;
    std::vector<std::uint8_t> png_;
};

class PageConsole : public platform::Console {
public:
    void write(dos::Stream stream, std::string_view bytes) override {
        console_write(stream == dos::Stream::out ? 0 : 1, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                      static_cast<int>(bytes.size()));
    }
};

class PageKeyboard : public platform::Keyboard {
public:
    explicit PageKeyboard(PageSnapshot* snapshot) : snapshot_(snapshot) {}
    std::uint8_t wait_key() override {
        key_wait_begins();
        if (snapshot_) {
            emscripten_sleep(0);
            snapshot_->deliver();
        }
        for (;;) {
            const int key = take_key();
            if (key >= 0) return static_cast<std::uint8_t>(key);
            if (key == -2) return 0;
            emscripten_sleep(16);  // the page goes on meanwhile
        }
    }

private:
    PageSnapshot* snapshot_;
};

// The canvas: each frame a chance for the browser to show it and to take input.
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
        // The colour of each value memory holds, as the canvas's RGBA; the rows as memory packs them.
        const int bits = vga.packed_colours(colours_);
        std::uint32_t rgba_of[256];
        for (int i = 0; i < 256; ++i)
            rgba_of[i] = 0xFF000000u | std::uint32_t{colours_[i].blue} << 16 | std::uint32_t{colours_[i].green} << 8 |
                         colours_[i].red;
        const int width = vga.width();
        rgba_.resize(static_cast<std::size_t>(width) * vga.height());
        row_.resize(static_cast<std::size_t>(width) * bits / 8);
        for (int y = 0; y < vga.height(); ++y) {
            vga.scan_out_packed_row(y, row_.data());
            std::uint32_t* out = &rgba_[static_cast<std::size_t>(y) * width];
            if (bits == 8)
                for (int x = 0; x < width; ++x) out[x] = rgba_of[row_[x]];
            else  // two pixels a byte, the left one in the high nibble
                for (int x = 0; x < width; x += 2) {
                    out[x] = rgba_of[row_[x / 2] >> 4];
                    out[x + 1] = rgba_of[row_[x / 2] & 0x0F];
                }
        }
        show_screen(reinterpret_cast<const std::uint8_t*>(rgba_.data()), vga.width(), vga.height());
    }

    bool wait_key(const vga::Vga& vga) override {
        present(vga);
        return false;  // the page's keyboard takes the key, from the page or a tap on the canvas
    }

private:
    FrameClock clock_;
    std::array<vga::Rgb, 256> colours_{};
    std::vector<std::uint8_t> row_;
    std::vector<std::uint32_t> rgba_;  // as the canvas's ImageData takes it
};

}  // namespace

int start(int argc, char** argv, const platform::ProgramMain& main) {
    const Settings settings = Settings::read(variable);
    platform::Devices devices;
    devices.console = std::make_unique<PageConsole>();
    if (page_present()) {
        auto snapshot = std::make_unique<PageSnapshot>();
        devices.keyboard = std::make_unique<PageKeyboard>(snapshot.get());
        devices.monitor = std::make_unique<CanvasMonitor>();
        devices.key_wait_hooks.push_back(std::move(snapshot));
    } else {
        devices.keyboard = std::make_unique<PageKeyboard>(nullptr);
        node_streams_as_opened();
        if (!settings.snapshot.empty())
            devices.key_wait_hooks.push_back(snapshot(posix_snapshot_file(
                settings.snapshot, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))));
    }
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

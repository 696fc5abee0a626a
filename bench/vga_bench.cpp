// Hot paths of the emulated PC: one plot_pixel through the emulated ports
// against one direct byte store into a plane, a mode-13h store, scan-out.
// The figures and the goal they are held to: bench/README.md.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "viewer/kalve.h"
#include "viewer/plot_pixel.h"

namespace {

platform::Devices devices() { return {}; }  // no console: nothing is shown

// Neither kalve::plot_pixel nor pc::write_display is passed a machine, so the loops that call them
// run as the program of m.
void on(platform::Machine& m, const std::function<void()>& body) {
    m.run([&](int, char**) { body(); }, {"bench"});
}

void plot_pixel_through_ports(benchmark::State& state) {
    platform::Machine m(devices(), pc::video_mode::planar_640x480x16);
    on(m, [&] {
        std::uint16_t x = 0, y = 0;
        for (auto _ : state) {
            kalve::plot_pixel(static_cast<std::uint8_t>(x), x, y);
            // Walks a 512 by 212 area row by row: after x = 511 comes x = 0 on the next row, and
            // after row 211 row 0. The colour is the low byte of x, so 0-255 appears twice a row.
            if (++x == 512) {
                x = 0;
                y = static_cast<std::uint16_t>((y + 1) % 212);
            }
        }
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(plot_pixel_through_ports);

void direct_plane_store(benchmark::State& state) {
    std::vector<std::uint8_t> plane(65536);
    // Sixteen bits wrap from 65535 to 0, exactly the plane's size, so the index stays in range
    // without a test.
    std::uint16_t offset = 0;
    for (auto _ : state) {
        plane[offset] = static_cast<std::uint8_t>(offset);
        // Makes the buffer's address escape, so the compiler must keep stores that nothing reads
        // back.
        benchmark::DoNotOptimize(plane.data());
        offset = static_cast<std::uint16_t>(offset + 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(direct_plane_store);

void mode13h_store_through_memory(benchmark::State& state) {
    platform::Machine m(devices(), pc::video_mode::chained_320x200x256);
    on(m, [&] {
        std::uint16_t offset = 0;
        for (auto _ : state) {
            pc::write_display(offset, static_cast<std::uint8_t>(offset));
            // 64000 is 320 * 200: offset 63999 is followed by 0, so stores stay within the visible
            // picture.
            offset = static_cast<std::uint16_t>((offset + 1) % 64000);
        }
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(mode13h_store_through_memory);

void scan_out(benchmark::State& state) {
    // The argument is the video mode number, 12h or 13h, registered below.
    platform::Machine m(devices(), static_cast<std::uint8_t>(state.range(0)));
    std::vector<vga::Rgb> frame;
    for (auto _ : state) {
        m.vga().scan_out(frame);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(scan_out)->Arg(0x12)->Arg(0x13)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

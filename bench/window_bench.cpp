// The cost of presenting one frame in the SDL window, modes 12h and 13h,
// beside scan-out alone. Needs a display (DISPLAY set, e.g. under Xvfb).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/host/linux/window.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "viewer/kalve.h"
#include "viewer/plot_pixel.h"

namespace {

void present_frame(benchmark::State& state) {
    auto monitor = host::window_monitor(host::Settings{}, "kalve - window_bench", "x11", nullptr);
    if (!monitor) {
        state.SkipWithError("no display");
        return;
    }
    platform::Machine m(platform::Devices{}, static_cast<std::uint8_t>(state.range(0)));
    m.run(
        [&](int, char**) {
            for (std::uint16_t y = 0; y < 200; ++y)
                for (std::uint16_t x = 0; x < 256; ++x)
                    if (state.range(0) == pc::video_mode::planar_640x480x16)
                        kalve::plot_pixel(static_cast<std::uint8_t>(x ^ y), x, y);
                    else
                        pc::write_display(static_cast<std::uint16_t>(y * 320 + x), static_cast<std::uint8_t>(x ^ y));
        },
        {"bench"});
    monitor->present(m.vga());  // opens the window
    for (auto _ : state) monitor->present(m.vga());
}
BENCHMARK(present_frame)->Arg(0x12)->Arg(0x13)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

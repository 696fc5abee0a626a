// Display memory: four 64 KiB planes and the four latches. CPU accesses go
// through the graphics controller's read and write modes and the sequencer's
// map mask; with chain-4 the low two address bits pick the plane.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/vga/graphics_controller.h"
#include "platform/vga/sequencer.h"

namespace vga {

class VideoMemory {
public:
    static constexpr std::uint32_t plane_bytes = 0x10000;
    static constexpr int plane_count = 4;

    VideoMemory();

    std::uint8_t cpu_read(std::uint16_t offset, const GraphicsController& gc, const Sequencer& seq);
    void cpu_write(std::uint16_t offset, std::uint8_t value, const GraphicsController& gc, const Sequencer& seq);

    void clear();
    void fill(int plane, std::uint8_t value, std::uint32_t count);

    std::uint8_t plane_byte(int plane, std::uint16_t offset) const { return planes_[plane * plane_bytes + offset]; }
    std::uint8_t latch(int plane) const { return latches_[plane]; }

    // Chain-4 view: CPU address a lives in plane a & 3 at offset a & ~3,
    // the doubleword addressing that mode 13h's CRTC scans out.
    std::uint8_t chained_byte(std::uint16_t address) const {
        return plane_byte(address & 3, static_cast<std::uint16_t>(address & ~3u));
    }

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    // Untouched pages cost nothing until a mode set clears or a write fills them.
    std::unique_ptr<std::uint8_t[], FreeDeleter> planes_;
    std::uint8_t latches_[plane_count] = {};
};

}  // namespace vga

#include "platform/vga/video_memory.h"

#include <cstring>
#include <new>

namespace vga {

namespace {

std::uint8_t rotate_right(std::uint8_t v, int count) {
    return static_cast<std::uint8_t>((v >> count) | (v << ((8 - count) & 7)));
}

std::uint8_t logical(std::uint8_t data, std::uint8_t latch, int function) {
    switch (function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
    }
}

std::uint8_t spread(int bit) { return bit ? 0xFF : 0x00; }

}  // namespace

VideoMemory::VideoMemory()
    : planes_(static_cast<std::uint8_t*>(std::calloc(plane_count * plane_bytes, 1))) {
    if (!planes_) throw std::bad_alloc();
}

std::uint8_t VideoMemory::cpu_read(std::uint16_t offset, const GraphicsController& gc, const Sequencer& seq) {
    if (seq.chain4()) return chained_byte(offset);
    for (int k = 0; k < plane_count; ++k) latches_[k] = plane_byte(k, offset);
    const auto& r = gc.registers();
    if (gc.read_mode() == 0) return latches_[r.read_map_select];
    std::uint8_t differ = 0;
    for (int k = 0; k < plane_count; ++k)
        differ = static_cast<std::uint8_t>(differ | ((latches_[k] ^ spread(r.colour_compare >> k & 1)) & spread(r.colour_dont_care >> k & 1)));
    return static_cast<std::uint8_t>(~differ);
}

void VideoMemory::cpu_write(std::uint16_t offset, std::uint8_t value, const GraphicsController& gc,
                            const Sequencer& seq) {
    const std::uint8_t map_mask = seq.map_mask();
    if (seq.chain4()) {
        if (map_mask >> (offset & 3) & 1) planes_[(offset & 3) * plane_bytes + (offset & ~3u)] = value;
        return;
    }
    const auto& r = gc.registers();
    const int function = gc.logical_function();
    for (int k = 0; k < plane_count; ++k) {
        if (!(map_mask >> k & 1)) continue;
        const std::uint8_t latch = latches_[k];
        std::uint8_t data;
        std::uint8_t mask = r.bit_mask;
        switch (gc.write_mode()) {
        case 0: {
            data = (r.enable_set_reset >> k & 1) ? spread(r.set_reset >> k & 1) : rotate_right(value, gc.rotate_count());
            data = logical(data, latch, function);
            break;
        }
        case 1: data = latch; mask = 0xFF; break;
        case 2: data = logical(spread(value >> k & 1), latch, function); break;
        default:  // 3
            mask &= rotate_right(value, gc.rotate_count());
            data = logical(spread(r.set_reset >> k & 1), latch, function);
            break;
        }
        planes_[k * plane_bytes + offset] = static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
    }
}

void VideoMemory::clear() { std::memset(planes_.get(), 0, plane_count * plane_bytes); }

void VideoMemory::fill(int plane, std::uint8_t value, std::uint32_t count) {
    std::memset(planes_.get() + plane * plane_bytes, value, count);
}

}  // namespace vga

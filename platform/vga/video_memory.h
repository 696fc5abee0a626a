// Display memory: four 64 KiB planes and the four latches. CPU accesses go
// through the graphics controller's read and write modes and the sequencer's
// map mask; with chain-4 the low two address bits pick the plane.
//
// The planes are stored side by side: one 32-bit word per offset, plane k in
// bits 8k+7..8k, so that the write modes work on all four planes at once. The
// words are kept in the order of offset / 4, the offsets that are a multiple of
// 4 first (see slot): what chain-4 reaches is then the first 64 KiB, byte by
// byte, and a mode-13h screen lives in the first quarter of the memory.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/vga/graphics_controller.h"
#include "platform/vga/sequencer.h"

namespace vga {

namespace video_memory_detail {

inline constexpr std::uint32_t each_plane = 0x01010101;

inline std::uint8_t rotate_right(std::uint8_t v, int count) {
    return static_cast<std::uint8_t>((v >> count) | (v << ((8 - count) & 7)));
}

inline std::uint32_t logical(std::uint32_t data, std::uint32_t latches, LogicalFunction function) {
    switch (function) {
    case LogicalFunction::replace: return data;
    case LogicalFunction::and_latches: return data & latches;
    case LogicalFunction::or_latches: return data | latches;
    case LogicalFunction::xor_latches: return data ^ latches;
    }
    __builtin_unreachable();  // a logical function is two bits: each of the four is a case
}

}  // namespace video_memory_detail

// The memory the planes live in, given to the VGA: the four planes' words, zeroed. A host may make
// its pages only where they are needed; the VGA says which words a mode set fills or shows, at a
// mode set only, never while a program draws.
class PlaneMemory {
public:
    static constexpr std::size_t bytes = 4 * 0x10000;  // four planes of 64 KiB
    PlaneMemory() = default;
    PlaneMemory(const PlaneMemory&) = delete;
    PlaneMemory& operator=(const PlaneMemory&) = delete;
    virtual ~PlaneMemory() = default;
    virtual std::uint32_t* words() = 0;
    virtual void zero() = 0;  // every word reads zero again
    // count words from word first are about to be written (content kept): their pages may be made now.
    virtual void make_ready(std::uint32_t /*first*/, std::uint32_t /*count*/) {}
    static std::unique_ptr<PlaneMemory> heap();  // zeroed heap memory; std::bad_alloc when there is none
};

class VideoMemory {
public:
    static constexpr std::uint32_t plane_bytes = 0x10000;
    static constexpr int plane_count = 4;

    // No memory: the heap's.
    explicit VideoMemory(std::unique_ptr<PlaneMemory> memory = nullptr);

    [[gnu::always_inline]] std::uint8_t cpu_read(std::uint16_t offset, const GraphicsController& gc, const Sequencer& seq) {
        if (seq.chain4()) return chained_byte(offset);
        latches_ = words_[slot(offset)];
        switch (gc.read_mode()) {
        case ReadMode::plane: return plane_of(latches_, gc.read_map());
        case ReadMode::colour_compare: return colour_compare(gc);
        }
        __builtin_unreachable();  // a read mode is one bit: each of the two is a case
    }

    [[gnu::always_inline]] void cpu_write(std::uint16_t offset, std::uint8_t value, const GraphicsController& gc, const Sequencer& seq) {
        if (seq.chain4()) {
            // A word store, not a byte store: a store of a byte may alias any object, and the mere
            // presence of one in a loop's body makes every mode-12h plot reload the bus and the
            // registers (what it costs: bench/README.md, "Chain-4 word stores"). Four writes in a
            // row to one word wait on each other.
            const std::uint32_t shift = 8 * (offset & 3u);
            const std::uint32_t lane = (0xFFu << shift) & spread4(seq.map_mask());
            std::uint32_t& w = words_[offset >> 2];  // slot(offset & ~3)
            w = (w & ~lane) | (std::uint32_t{value} << shift & lane);
            return;
        }
        const Planar p = planar_data(value, gc);
        const std::uint32_t bit_mask = p.bit_mask * video_memory_detail::each_plane;
        const std::uint32_t planes = (p.data & bit_mask) | (latches_ & ~bit_mask);
        std::uint32_t& w = words_[slot(offset)];
        if (seq.map_mask() == 0x0F) [[likely]] {
            // The word as a whole, without the one the last write here stored: a plot in a row of
            // them waits on its read of the latches only.
            w = planes;
            return;
        }
        const std::uint32_t map_mask = spread4(seq.map_mask());
        w = (w & ~map_mask) | (planes & map_mask);
    }

    // Every plane reads zero; the memory of the first shown_offsets offsets (CPU addresses with
    // chain-4), where the new mode's picture is, is made ready for writing.
    void clear(std::uint32_t shown_offsets, bool chain4);
    // The text screen: characters in plane 0, attributes in plane 1, for count offsets.
    void fill_text(std::uint8_t character, std::uint8_t attribute, std::uint32_t count);

    std::uint8_t plane_byte(int plane, std::uint16_t offset) const { return plane_of(words_[slot(offset)], plane); }
    std::uint32_t planes_at(std::uint16_t offset) const { return words_[slot(offset)]; }
    std::uint8_t latch(int plane) const { return plane_of(latches_, plane); }

    // Chain-4 view: CPU address a lives in plane a & 3 at offset a & ~3,
    // the doubleword addressing that mode 13h's CRTC scans out.
    // Plane a & 3 of slot(a & ~3) = a / 4 is byte a of the words.
    std::uint8_t chained_byte(std::uint16_t address) const { return bytes()[address]; }

    // Where the word of plane offset `offset` is kept: offset / 4, in the quarter that offset % 4 picks.
    static constexpr std::uint32_t slot(std::uint16_t offset) { return std::rotr(offset, 2); }

    // Bit k of a nibble spread over plane k's byte.
    static constexpr std::uint32_t spread4(std::uint8_t bits) { return nibble_spread[bits & 0x0F]; }

private:
    static constexpr std::uint8_t plane_of(std::uint32_t word, int plane) {
        return static_cast<std::uint8_t>(word >> (8 * plane));
    }
    // Plane k's byte of a word is the word's byte k in memory.
    static_assert(std::endian::native == std::endian::little);
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(words_); }
    static constexpr std::array<std::uint32_t, 16> nibble_spread = [] {
        std::array<std::uint32_t, 16> t{};
        for (std::uint32_t n = 0; n < 16; ++n)
            for (int k = 0; k < 4; ++k)
                if (n >> k & 1) t[n] |= 0xFFu << (8 * k);
        return t;
    }();

    // What a planar write puts in the planes: data where the bit mask is set, the latches elsewhere.
    struct Planar {
        std::uint32_t data;
        std::uint8_t bit_mask;
    };
    [[gnu::always_inline]] Planar planar_data(std::uint8_t value, const GraphicsController& gc) const;
    std::uint8_t colour_compare(const GraphicsController& gc) const;

    void make_ready(std::uint32_t offsets, bool chain4);

    std::unique_ptr<PlaneMemory> memory_;
    std::uint32_t* words_;
    std::uint32_t latches_ = 0;
};

inline VideoMemory::Planar VideoMemory::planar_data(std::uint8_t value, const GraphicsController& gc) const {
    using namespace video_memory_detail;
    const std::uint8_t bit_mask = gc.bit_mask();
    switch (gc.write_mode()) {
    case WriteMode::mode2:  // every mode-12h pixel the viewer plots
        return {logical(spread4(value), latches_, gc.logical_function()), bit_mask};
    case WriteMode::mode0: {
        const std::uint32_t set_reset_planes = spread4(gc.enable_set_reset());
        const std::uint32_t data = (rotate_right(value, gc.rotate_count()) * each_plane & ~set_reset_planes) |
                                   (spread4(gc.set_reset()) & set_reset_planes);
        return {logical(data, latches_, gc.logical_function()), bit_mask};
    }
    case WriteMode::mode1: return {latches_, bit_mask};
    case WriteMode::mode3:
        return {logical(spread4(gc.set_reset()), latches_, gc.logical_function()),
                static_cast<std::uint8_t>(bit_mask & rotate_right(value, gc.rotate_count()))};
    }
    __builtin_unreachable();  // a write mode is two bits: each of the four is a case
}

}  // namespace vga

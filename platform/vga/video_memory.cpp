#include "platform/vga/video_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vga {

namespace {

constexpr std::uint32_t page_words = 1024;  // 4 KiB
constexpr std::uint32_t quarter_words = VideoMemory::plane_bytes / 4;
constexpr std::size_t block_bytes = VideoMemory::plane_bytes * sizeof(std::uint32_t);

// Calls each(first_page, pages) for each run of pages whose bit is set in `pages`.
template <class Each>
void for_each_run(std::uint64_t pages, Each each) {
    for (std::uint32_t page = 0; page < 64;) {
        if (!(pages >> page & 1)) {
            ++page;
            continue;
        }
        std::uint32_t end = page;
        while (end < 64 && (pages >> end & 1)) ++end;
        each(page, end - page);
        page = end;
    }
}

}  // namespace

std::uint32_t* PlaneMemory::allocate(std::size_t bytes) {
    auto* p = static_cast<std::uint32_t*>(std::calloc(bytes, 1));
    if (!p) throw std::bad_alloc();
    return p;
}
void PlaneMemory::release(std::uint32_t* words, std::size_t) { std::free(words); }
void PlaneMemory::make_pages(std::uint32_t*, std::size_t) {}
void PlaneMemory::zero_pages(std::uint32_t* words, std::size_t bytes) { std::memset(words, 0, bytes); }
PlaneMemory& PlaneMemory::heap() {
    static PlaneMemory memory;
    return memory;
}

void VideoMemory::FreeBlock::operator()(std::uint32_t* p) const { memory->release(p, block_bytes); }

VideoMemory::VideoMemory(PlaneMemory& memory) : words_(memory.allocate(block_bytes), FreeBlock{&memory}) {}

std::uint8_t VideoMemory::colour_compare(const GraphicsController& gc) const {
    const std::uint32_t differ = (latches_ ^ spread4(gc.colour_compare())) & spread4(gc.colour_dont_care());
    return static_cast<std::uint8_t>(~(differ | differ >> 8 | differ >> 16 | differ >> 24));
}

// Pages are made, each run of them in one call, only where a mode set's fill or a mode's picture
// will be; the rest come on first touch. It spares a conversion most of the planes' pages:
// bench/README.md, "Pages where the picture is".
void VideoMemory::make_present(std::uint32_t offsets, bool chain4) {
    // Plane offset o is in quarter o % 4 at o / 4; with chain-4 only the first quarter is reached.
    const std::uint32_t per_quarter = (offsets + 3) / 4;
    const std::uint32_t pages_per_quarter = (per_quarter + page_words - 1) / page_words;
    const std::uint64_t quarter = pages_per_quarter >= 16 ? 0xFFFF : (std::uint64_t{1} << pages_per_quarter) - 1;
    std::uint64_t wanted = quarter;
    if (!chain4)
        for (int q = 1; q < 4; ++q) wanted |= quarter << (16 * q);
    for_each_run(wanted & ~present_, [&](std::uint32_t page, std::uint32_t pages) {
        words_.get_deleter().memory->make_pages(words_.get() + page * page_words, pages * page_words * sizeof(std::uint32_t));
    });
    present_ |= wanted;
}

void VideoMemory::clear(std::uint32_t shown_offsets, bool chain4) {
    for_each_run(present_, [&](std::uint32_t page, std::uint32_t pages) {
        std::memset(words_.get() + page * page_words, 0, pages * page_words * sizeof(std::uint32_t));
    });
    // Pages that a CPU write made outside the made ones hold what it wrote.
    for_each_run(~present_, [&](std::uint32_t page, std::uint32_t pages) {
        words_.get_deleter().memory->zero_pages(words_.get() + page * page_words, pages * page_words * sizeof(std::uint32_t));
    });
    make_present(shown_offsets, chain4);
}

void VideoMemory::fill_text(std::uint8_t character, std::uint8_t attribute, std::uint32_t count) {
    make_present(count, false);
    constexpr std::uint32_t planes_0_and_1 = 0x0000FFFF;
    const std::uint32_t bytes = std::uint32_t{attribute} << 8 | character;
    // Offset 4j + q is word j of quarter q: each quarter's words in a row.
    for (std::uint32_t q = 0; q < 4; ++q) {
        std::uint32_t* quarter = words_.get() + q * quarter_words;
        for (std::uint32_t j = 0; 4 * j + q < count; ++j) quarter[j] = (quarter[j] & ~planes_0_and_1) | bytes;
    }
}

}  // namespace vga

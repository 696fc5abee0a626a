#include "platform/vga/video_memory.h"

#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vga {

namespace {

constexpr std::size_t block_bytes = VideoMemory::plane_bytes * sizeof(std::uint32_t);

#ifdef __linux__
// The planes, present from the start: one call makes the 64 pages, where first touches would take
// a page fault each (two for a page that is read before it is written, as a read-modify-write does),
// and then the mode sets' clears and fills touch resident memory only.
std::uint32_t* new_block() {
    void* p = ::mmap(nullptr, block_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<std::uint32_t*>(p);
}
void free_block(std::uint32_t* p) { ::munmap(p, block_bytes); }
#else
std::uint32_t* new_block() {
    auto* p = static_cast<std::uint32_t*>(std::calloc(VideoMemory::plane_bytes, sizeof(std::uint32_t)));
    if (!p) throw std::bad_alloc();
    return p;
}
void free_block(std::uint32_t* p) { std::free(p); }
#endif

}  // namespace

void VideoMemory::FreeBlock::operator()(std::uint32_t* p) const { free_block(p); }

VideoMemory::VideoMemory() : words_(new_block()) {}

std::uint8_t VideoMemory::colour_compare(const GraphicsController& gc) const {
    const std::uint32_t differ = (latches_ ^ spread4(gc.colour_compare())) & spread4(gc.colour_dont_care());
    return static_cast<std::uint8_t>(~(differ | differ >> 8 | differ >> 16 | differ >> 24));
}

void VideoMemory::clear() { std::memset(words_.get(), 0, block_bytes); }

void VideoMemory::fill_text(std::uint8_t character, std::uint8_t attribute, std::uint32_t count) {
    constexpr std::uint32_t planes_0_and_1 = 0x0000FFFF;
    const std::uint32_t bytes = std::uint32_t{attribute} << 8 | character;
    for (std::uint32_t i = 0; i < count; ++i) words_[i] = (words_[i] & ~planes_0_and_1) | bytes;
}

}  // namespace vga

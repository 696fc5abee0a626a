#include "platform/vga/video_memory.h"

#include <cstring>
#include <new>

namespace vga {

VideoMemory::VideoMemory() : words_(static_cast<std::uint32_t*>(std::calloc(plane_bytes, sizeof(std::uint32_t)))) {
    if (!words_) throw std::bad_alloc();
}

std::uint8_t VideoMemory::colour_compare(const GraphicsController& gc) const {
    const std::uint32_t differ = (latches_ ^ spread4(gc.colour_compare())) & spread4(gc.colour_dont_care());
    return static_cast<std::uint8_t>(~(differ | differ >> 8 | differ >> 16 | differ >> 24));
}

void VideoMemory::clear() { std::memset(words_.get(), 0, plane_bytes * sizeof(std::uint32_t)); }

void VideoMemory::fill_text(std::uint8_t character, std::uint8_t attribute, std::uint32_t count) {
    constexpr std::uint32_t planes_0_and_1 = 0x0000FFFF;
    const std::uint32_t bytes = std::uint32_t{attribute} << 8 | character;
    for (std::uint32_t i = 0; i < count; ++i) words_[i] = (words_[i] & ~planes_0_and_1) | bytes;
}

}  // namespace vga

#include "platform/vga/video_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vga {

namespace {

constexpr std::uint32_t quarter_words = VideoMemory::plane_bytes / 4;

class HeapPlanes : public PlaneMemory {
public:
    HeapPlanes() : words_(static_cast<std::uint32_t*>(std::calloc(bytes, 1))) {
        if (!words_) throw std::bad_alloc();
    }
    ~HeapPlanes() override { std::free(words_); }
    std::uint32_t* words() override { return words_; }
    void zero() override { std::memset(words_, 0, bytes); }

private:
    std::uint32_t* words_;
};

}  // namespace

std::unique_ptr<PlaneMemory> PlaneMemory::heap() { return std::make_unique<HeapPlanes>(); }

VideoMemory::VideoMemory(std::unique_ptr<PlaneMemory> memory)
    : memory_(memory ? std::move(memory) : PlaneMemory::heap()), words_(memory_->words()) {}

std::uint8_t VideoMemory::colour_compare(const GraphicsController& gc) const {
    const std::uint32_t differ = (latches_ ^ spread4(gc.colour_compare())) & spread4(gc.colour_dont_care());
    return static_cast<std::uint8_t>(~(differ | differ >> 8 | differ >> 16 | differ >> 24));
}

// The words of the first `offsets` plane offsets (CPU addresses with chain-4), told to the memory
// as about to be written: plane offset o is in quarter o % 4 at o / 4; with chain-4 only the first
// quarter is reached.
void VideoMemory::make_ready(std::uint32_t offsets, bool chain4) {
    const std::uint32_t per_quarter = (offsets + 3) / 4;
    for (std::uint32_t q = 0; q < (chain4 ? 1u : 4u); ++q) memory_->make_ready(q * quarter_words, per_quarter);
}

void VideoMemory::clear(std::uint32_t shown_offsets, bool chain4) {
    memory_->zero();
    make_ready(shown_offsets, chain4);
}

void VideoMemory::fill_text(std::uint8_t character, std::uint8_t attribute, std::uint32_t count) {
    make_ready(count, false);
    constexpr std::uint32_t planes_0_and_1 = 0x0000FFFF;
    const std::uint32_t bytes = std::uint32_t{attribute} << 8 | character;
    // Offset 4j + q is word j of quarter q: each quarter's words in a row.
    for (std::uint32_t q = 0; q < 4; ++q) {
        std::uint32_t* quarter = words_ + q * quarter_words;
        for (std::uint32_t j = 0; 4 * j + q < count; ++j) quarter[j] = (quarter[j] & ~planes_0_and_1) | bytes;
    }
}

}  // namespace vga

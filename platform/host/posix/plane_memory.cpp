#include "platform/host/posix/plane_memory.h"

#include <sys/mman.h>

#include <bit>
#include <cstring>
#include <new>

namespace host {

namespace {

constexpr std::size_t page_bytes = 4096;
constexpr std::uint32_t page_words = page_bytes / sizeof(std::uint32_t);
static_assert(vga::PlaneMemory::bytes / page_bytes == 64, "one bit a page in a 64-bit word");

// Calls each(first_page, pages) for each run of pages whose bit is set in `set`.
template <class Each>
void for_each_run(std::uint64_t set, Each each) {
    while (set) {
        const int first = std::countr_zero(set), pages = std::countr_one(set >> first);
        each(first, pages);
        set = first + pages == 64 ? 0 : set & ~std::uint64_t{0} << (first + pages);
    }
}

std::uint32_t* mapped(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<std::uint32_t*>(p);
}

// A page costs the most when a fault first makes it, and more when it is read before it is written,
// as a read-modify-write does (the read maps the shared zero page, the write then copies it). So the
// pages where the VGA will write are made ahead, each run of them in one call; the rest come on first
// touch. What it spares: bench/README.md, "The planes' pages".
class MappedPlanes : public vga::PlaneMemory {
public:
    ~MappedPlanes() override { ::munmap(words_, bytes); }
    std::uint32_t* words() override { return words_; }

    // The pages made are cleared; the others, which a write may have made since, given back: they
    // read as zero again, and cost nothing until touched.
    void zero() override {
        for_each_run(made_, [&](int page, int pages) { std::memset(at(page), 0, pages * page_bytes); });
        for_each_run(~made_, [&](int page, int pages) { ::madvise(at(page), pages * page_bytes, MADV_DONTNEED); });
    }

    // A kernel without MADV_POPULATE_WRITE (before 5.14) leaves them to their first touch.
    void make_ready(std::uint32_t first, std::uint32_t count) override {
        if (count == 0) return;
        const std::uint32_t begin = first / page_words, end = (first + count + page_words - 1) / page_words;
        const std::uint64_t wanted = (end >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1) >> begin << begin;
#ifdef MADV_POPULATE_WRITE
        for_each_run(wanted & ~made_,
                     [&](int page, int pages) { ::madvise(at(page), pages * page_bytes, MADV_POPULATE_WRITE); });
#endif
        made_ |= wanted;
    }

private:
    std::uint32_t* at(int page) const { return words_ + page * page_words; }

    std::uint32_t* const words_ = mapped(bytes);
    std::uint64_t made_ = 0;  // bit k: page k made
};

}  // namespace

std::unique_ptr<vga::PlaneMemory> mapped_plane_memory() { return std::make_unique<MappedPlanes>(); }

}  // namespace host

#include "platform/host/posix/plane_memory.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace host {

namespace {

constexpr std::size_t page_bytes = 4096;
constexpr std::uint32_t page_words = page_bytes / sizeof(std::uint32_t);
constexpr std::uint32_t pages = vga::PlaneMemory::bytes / page_bytes;
static_assert(pages == 64, "one bit a page in a 64-bit word");

// Calls each(first_page, pages) for each run of pages whose bit is set in `set`.
template <class Each>
void for_each_run(std::uint64_t set, Each each) {
    for (std::uint32_t page = 0; page < pages;) {
        if (!(set >> page & 1)) {
            ++page;
            continue;
        }
        std::uint32_t end = page;
        while (end < pages && (set >> end & 1)) ++end;
        each(page, end - page);
        page = end;
    }
}

// A page costs the most when a fault first makes it, and more when it is read before it is written,
// as a read-modify-write does (the read maps the shared zero page, the write then copies it). So the
// pages where the VGA will write are made ahead, each run of them in one call; the rest come on first
// touch. What it spares: bench/README.md, "The planes' pages".
class MappedPlanes : public vga::PlaneMemory {
public:
    MappedPlanes() {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        words_ = static_cast<std::uint32_t*>(p);
    }
    ~MappedPlanes() override { ::munmap(words_, bytes); }
    MappedPlanes(const MappedPlanes&) = delete;
    MappedPlanes& operator=(const MappedPlanes&) = delete;

    std::uint32_t* words() override { return words_; }

    // The pages made are cleared; the others, which a write may have made since, given back: they
    // read as zero again, and cost nothing until touched.
    void zero() override {
        for_each_run(made_, [&](std::uint32_t page, std::uint32_t n) { std::memset(at(page), 0, n * page_bytes); });
        for_each_run(~made_,
                     [&](std::uint32_t page, std::uint32_t n) { ::madvise(at(page), n * page_bytes, MADV_DONTNEED); });
    }

    // A kernel without MADV_POPULATE_WRITE (before 5.14) leaves them to their first touch.
    void make_ready(std::uint32_t first, std::uint32_t count) override {
        if (count == 0) return;
        const std::uint32_t begin = first / page_words, end = (first + count + page_words - 1) / page_words;
        const std::uint64_t wanted =
            (end >= pages ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1) & ~((std::uint64_t{1} << begin) - 1);
#ifdef MADV_POPULATE_WRITE
        for_each_run(wanted & ~made_, [&](std::uint32_t page, std::uint32_t n) {
            ::madvise(at(page), n * page_bytes, MADV_POPULATE_WRITE);
        });
#endif
        made_ |= wanted;
    }

private:
    std::uint32_t* at(std::uint32_t page) const { return words_ + page * page_words; }

    std::uint32_t* words_;
    std::uint64_t made_ = 0;  // bit k: page k made
};

}  // namespace

std::unique_ptr<vga::PlaneMemory> mapped_plane_memory() { return std::make_unique<MappedPlanes>(); }

}  // namespace host

#include "platform/host/linux/plane_memory.h"

#include <sys/mman.h>

#include <new>

namespace host {

namespace {

// A page of memory costs about 2 µs when it is first made (found, zeroed and charged to the process)
// by a fault, and half as much again when it is read before it is written, as a read-modify-write
// does: the read maps the shared zero page, the write then copies it. So the machine has pages made
// where a mode set's fill or a mode's picture will be, each run of them in one call; the rest come on
// first touch. A whole conversion touches 28 of the 64, a mode-12h view 40.
class MappedPlanes : public vga::PlaneMemory {
public:
    std::uint32_t* allocate(std::size_t bytes) override {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<std::uint32_t*>(p);
    }
    void release(std::uint32_t* words, std::size_t bytes) override { ::munmap(words, bytes); }
    // A kernel without MADV_POPULATE_WRITE (before 5.14) leaves them to their first touch.
    void make_pages([[maybe_unused]] std::uint32_t* words, [[maybe_unused]] std::size_t bytes) override {
#ifdef MADV_POPULATE_WRITE
        ::madvise(words, bytes, MADV_POPULATE_WRITE);
#endif
    }
    // Given back: they read as zero again, and cost nothing until touched.
    void zero_pages(std::uint32_t* words, std::size_t bytes) override { ::madvise(words, bytes, MADV_DONTNEED); }
};

}  // namespace

std::unique_ptr<vga::PlaneMemory> linux_plane_memory() { return std::make_unique<MappedPlanes>(); }

}  // namespace host

// The floor under a conversion done the programs' way, with no emulated PC: one byte per call
// through the buffered streams (the unlocked getc and putc that the programs use), staged in a
// display memory of the VGA's 256 KiB where the emulated VGA keeps mode 13h's bytes (its first
// 64 KiB, in order), in a program linked as the programs are (the C library shared, the C++ runtime
// static).
//   byte_floor IN OUT BYTES    reads IN to its end and writes BYTES bytes to OUT
#include <cstdio>
#include <cstdlib>

namespace {
unsigned char display_memory[4 * 0x10000];
unsigned char& staged(unsigned long k) { return display_memory[k]; }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) return 1;
    unsigned long k = 0;
    for (int c; k < 0x10000 && (c = getc_unlocked(in)) != EOF; ++k) staged(k) = static_cast<unsigned char>(c);
    std::fclose(in);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 1;
    const unsigned long bytes = std::strtoul(argv[3], nullptr, 10);
    for (unsigned long i = 0; i < bytes; ++i) putc_unlocked(staged(i % 0x10000), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

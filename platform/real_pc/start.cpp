// The start of a .COM program: DOS loads it at offset 100h of one segment
// (CS = DS = ES = SS), the PSP before it, SP at the top of the segment.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/real_pc/start.h"
#include "platform/wildcard.h"

// The stack's high half to zero (code for -m16 does its stack arithmetic in 32 bits), .bss cleared,
// then the C++ start. The linker script puts this first, at 100h.
asm(R"(
    .section .startup, "ax"
    .globl _start
_start:
    movl $0xFFF0, %esp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    cld
    rep stosb
    calll dos_start
)");

namespace {

constexpr std::uint16_t psp_environment = 0x2C, psp_tail_length = 0x80, psp_tail = 0x81;
constexpr int max_words = 64;

char pool[2048];  // the words, each ending in 0
std::uint16_t pool_used = 0;
char* words[max_words + 1];
int word_count = 0;
std::uint8_t dta[128];  // find-first and find-next put what they find here, not over the command tail

// The PSP is at offset 0 of the segment: read through assembly, never through a pointer made from 0.
std::uint8_t psp_byte(std::uint16_t offset) {
    std::uint8_t b;
    asm volatile("movb (%1), %0" : "=q"(b) : "r"(std::uint32_t{offset}) : "memory");
    return b;
}

// A byte of another segment (the environment), through GS.
std::uint8_t far_byte(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t b;
    asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%2), %0" : "=q"(b) : "r"(segment), "r"(std::uint32_t{offset}) : "memory");
    return b;
}

// A word begins in the pool; the bytes go on after it. False when the pool or the list is full.
bool begin_word() {
    if (word_count == max_words || pool_used == sizeof pool) return false;
    words[word_count++] = pool + pool_used;
    return true;
}
void add_byte(char c) {
    if (pool_used < sizeof pool - 1) pool[pool_used++] = c;
}
void end_word() { pool[pool_used++] = '\0'; }

void add_text(const char* text) {
    while (*text) add_byte(*text++);
}

// The program's own path: after the environment's strings and their count.
void add_program_path() {
    const std::uint16_t env = static_cast<std::uint16_t>(psp_byte(psp_environment) | psp_byte(psp_environment + 1) << 8);
    std::uint16_t at = 0;
    while (far_byte(env, at) || far_byte(env, static_cast<std::uint16_t>(at + 1))) ++at;
    at = static_cast<std::uint16_t>(at + 4);  // the two zeros, then the count of strings that follow
    begin_word();
    for (std::uint8_t c; (c = far_byte(env, at)) != 0 && at < 0xFFFF; ++at) add_byte(static_cast<char>(c));
    end_word();
}

struct Registers {
    std::uint16_t ax, cx, dx;
};
bool find(std::uint16_t function, const char* pattern) {
    std::uint16_t ax = static_cast<std::uint16_t>(function << 8), cx = 0;
    const auto dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pattern));
    bool failed;
    asm volatile("pushl %%ebp\n\tint $0x21\n\tpopl %%ebp\n\tsetc %0"
                 : "=qm"(failed), "+a"(ax), "+c"(cx)
                 : "d"(dx)
                 : "ebx", "esi", "edi", "memory", "cc");
    return !failed;
}

void set_dta() {
    const auto dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(dta));
    asm volatile("int $0x21" : : "a"(std::uint16_t{0x1A00}), "d"(dx) : "memory");
}

// A word, or the files a pattern names (platform/wildcard.h), as the C start-ups of DOS do; find-first
// with no attribute bits finds plain files only.
void add_word(const char* word, std::uint16_t length) {
    const bool pattern = wildcard::is_pattern(word, length);
    const auto folder = static_cast<std::uint16_t>(wildcard::folder_length(word, length));
    char name[128];
    std::uint16_t n = length < sizeof name - 1 ? length : sizeof name - 1;
    for (std::uint16_t i = 0; i < n; ++i) name[i] = word[i];
    name[n] = '\0';
    bool found = false;
    if (pattern) {
        set_dta();
        for (bool more = find(0x4E, name); more; more = find(0x4F, name)) {
            if (!begin_word()) break;
            for (std::uint16_t i = 0; i < folder; ++i) add_byte(word[i]);
            add_text(reinterpret_cast<const char*>(dta + 0x1E));
            end_word();
            found = true;
        }
    }
    if (!found && begin_word()) {
        add_text(name);
        end_word();
    }
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
    real_pc::point_at_display_memory();
    add_program_path();
    char tail[128];
    const std::uint8_t length = psp_byte(psp_tail_length);
    for (std::uint8_t i = 0; i < length && i < sizeof tail; ++i) tail[i] = static_cast<char>(psp_byte(psp_tail + i));
    for (std::uint16_t i = 0; i < length;) {
        while (i < length && (tail[i] == ' ' || tail[i] == '\t')) ++i;
        const std::uint16_t start = i;
        while (i < length && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r') ++i;
        if (i > start) add_word(tail + start, static_cast<std::uint16_t>(i - start));
        if (i < length && tail[i] == '\r') break;
    }
    words[word_count] = nullptr;
    real_pc::run_program(word_count, words);
    dos::exit(0);
}

// What the compiler calls for copies and fills of its own.
extern "C" void* memset(void* to, int c, std::size_t n) {
    auto* d = static_cast<std::uint8_t*>(to);
    asm volatile("cld\n\trep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return to;
}
extern "C" void* memcpy(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<std::uint8_t*>(to);
    auto* s = static_cast<const std::uint8_t*>(from);
    asm volatile("cld\n\trep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return to;
}
extern "C" void* memmove(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<std::uint8_t*>(to);
    auto* s = static_cast<const std::uint8_t*>(from);
    if (d <= s || d >= s + n) return memcpy(to, from, n);
    d += n - 1;  // overlapping, the source first: backwards
    s += n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return to;
}

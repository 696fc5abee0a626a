// The real PC's streams (see platform/dos.h): an INT 21h handle with a buffer
// of its own, as a DOS C library keeps one. Binary: no byte is translated.
#pragma once

#include <cstdint>

namespace dos {

inline constexpr int end_of_file = -1;

struct File {
    static constexpr std::uint16_t buffer_bytes = 512;
    static constexpr std::uint16_t name_bytes = 128;  // a canonical DOS path and its end
    std::uint16_t handle;
    std::uint16_t next, end;  // reading: the next byte and the end of what was read; writing: the bytes held
    bool in_use, writing, at_end, failed;
    std::uint8_t attributes;     // writing over a file: the old one's
    bool replaces;               // writing: a file of that name is there, to be replaced
    char name[name_bytes];       // reading: the canonical name; writing beside: the name to take
    char part[name_bytes];       // writing beside: the name it is written under, until it is whole
    std::uint8_t buffer[buffer_bytes];
};

// Out of line: the next buffer's worth, and a full buffer written out.
int refill(File* f);
int flush_then_put(int c, File* f);

inline int getc(File* f) { return f->next < f->end ? f->buffer[f->next++] : refill(f); }
inline int putc(int c, File* f) {
    if (f->end == File::buffer_bytes) [[unlikely]]
        return flush_then_put(c, f);
    f->buffer[f->end++] = static_cast<std::uint8_t>(c);
    return c & 0xFF;
}
inline bool feof(File* f) { return f->at_end; }
inline bool ferror(File* f) { return f->failed; }

}  // namespace dos

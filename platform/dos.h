// What a program sees of DOS: files as buffered streams of bytes, the
// console, the key wait of int 21h function 07h and the program exit.
//
// Two PCs give it: the emulated one, whose streams are the host's C streams,
// and the real one, whose streams are INT 21h handles with a buffer. Each gives
// its streams (File, end_of_file, getc, putc, feof, ferror) in its own
// streams.h, which its build puts on the include path; the rest is declared
// here. A program sees the same calls on both.
#pragma once

#include <cstdint>

#include "streams.h"

namespace dos {

// getc gives a byte, or end_of_file at the end of the file or on a read error (then feof or ferror
// says which); putc gives the byte, or end_of_file when it could not be written.

enum class Mode { read, write };
// Opens a file, known to DOS so that the exit closes it; nullptr when it cannot be opened (a
// folder is not a file). A file opened to be written is created, or emptied when it is there, but
// takes its name's place only when it is closed, whole: until then the name holds what it held,
// and a file never closed is never put there. It is never written in place of a file that has no
// room beside it for the new one (a folder that may not be written), and never over a screen
// image file (see holds_screen_image).
File* open_file(const char* name, Mode mode);

// Whether the first bytes of a file (n of them, the file's size when shorter than
// screen_image_bytes) make it a screen image file: a BSAVE header's identifier and a header's
// length at least. No output and no snapshot is ever put over one: it is a user's picture, and
// may be the input reached by a name that no identity check can see through (a second drive
// letter, a bind mount, a network share).
inline constexpr std::uint8_t bsave_identifier = 0xFE;
inline constexpr unsigned screen_image_bytes = 7;
inline constexpr bool holds_screen_image(const std::uint8_t* first, unsigned n) {
    return n >= screen_image_bytes && first[0] == bsave_identifier;
}
int close_file(File* file);  // 0, or end_of_file when the close fails

// Whether name may be another way to reach the file already open (same path,
// another path, a symbolic or hard link); also when the disk cannot say.
bool names_open_file(const char* name, File* open);

enum class Stream { out, err };
void write_text(Stream stream, const char* shift_jis);  // text stream: "\n" goes out as CR LF

std::uint8_t read_key();  // one key, no echo; Ctrl+C is an ordinary key

[[noreturn]] void exit(int status);  // closes every file still open

}  // namespace dos

// What a program sees of DOS: files through C stdio, the console, the key
// wait of int 21h function 07h and the program exit.
#pragma once

#include <cstdint>
#include <cstdio>

namespace dos {

// One byte at a time through the buffered streams, with the cheapest such calls: the programs have
// one thread, so the streams need no lock.
#ifdef _WIN32
inline int getc(std::FILE* f) { return _getc_nolock(f); }
inline int putc(int c, std::FILE* f) { return _putc_nolock(c, f); }
inline bool feof(std::FILE* f) { return std::feof(f); }
inline bool ferror(std::FILE* f) { return std::ferror(f); }
#else
inline int getc(std::FILE* f) { return getc_unlocked(f); }
inline int putc(int c, std::FILE* f) { return putc_unlocked(c, f); }
inline bool feof(std::FILE* f) { return feof_unlocked(f); }
inline bool ferror(std::FILE* f) { return ferror_unlocked(f); }
#endif

// fopen/fclose, with the file known to DOS so that the exit closes it. A file opened to be
// written ("wb") takes its name's place when it is closed, whole: until then the name holds what
// it held, and a file never closed is never put there.
std::FILE* open_file(const char* name, const char* mode);
int close_file(std::FILE* file);

// Whether name may be another way to reach the file already open (same path,
// another path, a symbolic or hard link); also when the disk cannot say.
bool names_open_file(const char* name, std::FILE* open);

enum class Stream { out, err };
void write_text(Stream stream, const char* shift_jis);  // text stream: "\n" goes out as CR LF

std::uint8_t read_key();  // one key, no echo; Ctrl+C is an ordinary key

[[noreturn]] void exit(int status);  // closes every file still open

}  // namespace dos

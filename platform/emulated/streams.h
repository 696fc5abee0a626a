// The emulated PC's streams (see platform/dos.h): the host's C streams.
#pragma once

#include <cstdio>

namespace dos {

using File = std::FILE;
inline constexpr int end_of_file = EOF;

// One byte at a time through the buffered streams, with the cheapest such calls: the programs have
// one thread, so the streams need no lock.
#ifdef _WIN32
inline int getc(File* f) { return _getc_nolock(f); }
inline int putc(int c, File* f) { return _putc_nolock(c, f); }
inline bool feof(File* f) { return std::feof(f); }
inline bool ferror(File* f) { return std::ferror(f); }
#else
inline int getc(File* f) { return getc_unlocked(f); }
inline int putc(int c, File* f) { return putc_unlocked(c, f); }
inline bool feof(File* f) { return feof_unlocked(f); }
inline bool ferror(File* f) { return ferror_unlocked(f); }
#endif

}  // namespace dos

// The DOS start-up's rule for a word of the command line with * or ? in it: the word stands for
// the files it names (plain files: no folder, no hidden or system file), each with the pattern's
// folder before it; a pattern that names none stays as it is. The real PC's start-up follows it
// through DOS's find-first and find-next, a host's start-up through its own file system.
#pragma once

#include <cstddef>

namespace wildcard {

constexpr bool is_pattern(const char* word, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (word[i] == '*' || word[i] == '?') return true;
    return false;
}

// How much of a pattern is its folder: up to its last \, / or : (a drive).
constexpr std::size_t folder_length(const char* word, std::size_t length) {
    std::size_t folder = 0;
    for (std::size_t i = 0; i < length; ++i)
        if (word[i] == '\\' || word[i] == '/' || word[i] == ':') folder = i + 1;
    return folder;
}

}  // namespace wildcard

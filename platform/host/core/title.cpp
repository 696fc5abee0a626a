/*
 * Joins the last path parts of argv[0] and, when given, argv[1] with " - "; without arguments the
 * title is empty.
 */
#include "platform/host/core/title.h"

#include <algorithm>
#include <cctype>

namespace host {

std::string window_title(int argc, char** argv) {
    auto base = [](std::string s) {
        if (const auto cut = s.find_last_of("/\\"); cut != std::string::npos) s.erase(0, cut + 1);
        return s;
    };
    std::string program = argc > 0 ? base(argv[0]) : "";
    const auto exe = [](char c, char e) { return std::tolower(static_cast<unsigned char>(c)) == e; };
    // A name that is just ".exe" is kept, not cut to nothing.
    if (program.size() > 4 && std::equal(program.end() - 4, program.end(), ".exe", exe))
        program.resize(program.size() - 4);
    return argc > 1 ? program + " - " + base(argv[1]) : program;
}

}  // namespace host

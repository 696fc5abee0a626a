// The page's one module for the programs of the catalogue, as at a DOS prompt:
// the first word of the command line names the program (any case, ".EXE" or
// not), the rest are its arguments.
#include <cctype>
#include <cstdio>
#include <string>

#include "generated/catalogue.h"
#include "platform/host/core/start.h"

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = lower(argc > 1 ? argv[1] : "");
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    for (const catalogue::Program& program : catalogue::programs)
        if (lower(program.name) == name) return host::start(argc - 1, argv + 1, program.routine);
    std::fputs("Bad command or file name\n", stderr);
    return 1;
}

// The page's one module for the programs of the catalogue, as at a DOS prompt:
// the first word of the command line names the program (any case, ".EXE" or
// not), the rest are its arguments.
#include <strings.h>

#include <cstdio>
#include <string>

#include "generated/catalogue.h"
#include "platform/host/core/start.h"

int main(int argc, char** argv) {
    std::string name = argc > 1 ? argv[1] : "";
    if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0) name.resize(name.size() - 4);
    for (const catalogue::Program& program : catalogue::programs)
        if (::strcasecmp(program.name, name.c_str()) == 0) return host::start(argc - 1, argv + 1, program.routine);
    std::fputs("Bad command or file name\n", stderr);
    return 1;
}

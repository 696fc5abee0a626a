// The page's one module for the three programs, as at a DOS prompt: the first
// word of the command line names the program (any case, ".EXE" or not), the
// rest are its arguments.
#include <cctype>
#include <cstdio>
#include <string>

#include "converters/morvisk.h"
#include "converters/veldran.h"
#include "platform/host/core/start.h"
#include "viewer/kalve.h"

int main(int argc, char** argv) {
    std::string name = argc > 1 ? argv[1] : "";
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    const platform::ProgramMain program = name == "kalve"     ? platform::ProgramMain(kalve::main_routine)
                                          : name == "veldran" ? platform::ProgramMain(veldran::main_routine)
                                          : name == "morvisk" ? platform::ProgramMain(morvisk::main_routine)
                                                              : nullptr;
    if (!program) {
        std::fputs("Bad command or file name\n", stderr);
        return 1;
    }
    return host::start(argc - 1, argv + 1, program);
}

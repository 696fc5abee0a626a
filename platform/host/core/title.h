// The window's title on every host: the program and the file it shows,
// without their folders.
#pragma once

#include <string>

namespace host {

// "kalve - IMAGE.SC5" from the command line; either slash ends a folder, and a program's ".exe"
// (any case) is left out.
std::string window_title(int argc, char** argv);

}  // namespace host

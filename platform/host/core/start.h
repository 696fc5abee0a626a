// A program's start on this host: the emulated PC with the host's devices in
// place, as the emulated PC's settings say.
#pragma once

#include "platform/machine.h"

namespace host {

// Reads the settings, wires the devices, runs main and gives its exit status.
int start(int argc, char** argv, const platform::ProgramMain& main);

}  // namespace host

/*
 * Declares the MORVISK routine, which ends by exiting and never returns.
 */
#pragma once

namespace morvisk {
[[noreturn]] void main_routine(int argc, char** argv);
}

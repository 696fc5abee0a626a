/*
 * Declares the VELDRAN routine; callers must not expect control back.
 */
#pragma once

namespace veldran {
[[noreturn]] void main_routine(int argc, char** argv);
}

#include "converters/veldran.h"
#include "platform/machine.h"

int main(int argc, char** argv) { return platform::start(argc, argv, veldran::main_routine); }

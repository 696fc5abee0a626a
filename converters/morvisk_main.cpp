#include "converters/morvisk.h"
#include "platform/machine.h"

int main(int argc, char** argv) { return platform::start(argc, argv, morvisk::main_routine); }

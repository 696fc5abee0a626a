#include "platform/machine.h"
#include "viewer/kalve.h"

int main(int argc, char** argv) { return platform::start(argc, argv, kalve::main_routine); }

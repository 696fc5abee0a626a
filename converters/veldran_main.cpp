/*
 * Starts VELDRAN through host::start, handing on the arguments unchanged.
 */
#include "converters/veldran.h"
#include "platform/host/start.h"

int main(int argc, char** argv) { return host::start(argc, argv, veldran::main_routine); }

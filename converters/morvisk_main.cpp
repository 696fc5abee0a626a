/*
 * Passes MORVISK's routine to host::start, whose result is main's.
 */
#include "converters/morvisk.h"
#include "platform/host/start.h"

int main(int argc, char** argv) { return host::start(argc, argv, morvisk::main_routine); }

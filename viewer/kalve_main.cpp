/*
 * Hands the command line and the viewer's main routine to the host's start function, whose result
 * becomes the exit status.
 */
#include "platform/host/start.h"
#include "viewer/kalve.h"

int main(int argc, char** argv) { return host::start(argc, argv, kalve::main_routine); }

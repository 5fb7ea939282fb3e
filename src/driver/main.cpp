#include "driver/Program.h"
#include "kit/ProgramEnd.h"

// The settings and our files are written by the time Program::main returns;
// then every thread of ours is ended before the process is.
int main(int argc, char** argv) { return kit::ProgramEnd::finish(driver::Program::main(argc, argv)); }

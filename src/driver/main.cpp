#include "driver/Program.h"

int main(int argc, char** argv) { return driver::Program::main(argc, argv); }

// The program opnt14 (the original's OPNT14.EXE).
#include "app/program.h"

int main(int argc, char** argv) { return orbi::app::RUNPROGRAM(argc, argv); }

// hostrun: flies a scenario headlessly and writes its outputs.
#include "runner.h"

int main(int argc, char** argv) { return hl::RunnerMain(argc, argv); }

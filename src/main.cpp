// Program entry: hands the command line to the start-up sequence.
#include "shell/startup.h"

int main(int argc, char** argv) { return tarv::run_tarv(argc, argv); }

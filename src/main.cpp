// Program entry: hands the command line and the command handlers to the
// start-up sequence.
#include "commands/command_table.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
    return tarv::run_tarv(argc, argv, tarv::command_handlers());
}

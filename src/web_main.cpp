// Program entry of the browser build: the same run as the desktop
// program's, then the page is told how it ended (a run that sleeps returns
// to the browser many times, so the page cannot tell the end by itself).
#include "commands/command_table.h"
#include "runtime/startup.h"

extern "C" void tarv_web_finished(int code);

int main(int argc, char** argv) {
    const int code = tarv::run_tarv(argc, argv, tarv::command_handlers());
    tarv_web_finished(code);
    return code;
}

// KelCrashHandler: started by the game client with the name of its crash
// link; waits for the client to crash or end, and on a crash writes a dump,
// walks the crashed thread's stack and shows the crash dialog.

#include "crash_handler.h"
#include "program_arguments.h"

#include <csignal>

int main(int argc, char** argv) {
    // The handler shares the client's standard streams; when the client has
    // gone, writing to them must not end the handler too.
    std::signal(SIGPIPE, SIG_IGN);
    return runCrashHandler(programArguments(argc, argv), systemCrashHandlerActions());
}

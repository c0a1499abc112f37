// KelCrashHandler: started by the game client with the name of its crash
// link; waits for the client to crash or end, and on a crash writes a dump,
// walks the crashed thread's stack and shows the crash dialog.

#include "crash_handler.h"
#include "program_arguments.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The wide command line, the program's own path first.
    return runCrashHandler(programArguments(0, nullptr), systemCrashHandlerActions());
}

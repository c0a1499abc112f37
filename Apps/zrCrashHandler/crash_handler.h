#pragma once

#include "crash_link.h"
#include "crash_report.h"
#include "crash_start.h"
#include "stackwalk/stack_entry.h"

#include <functional>
#include <string>
#include <vector>

// Exit codes of the crash handler.
enum : int {
    kExitLinkDone = 0,      // the link path (crash or not) and the forced dialog
    kExitManualStart = 1,   // started without a usable link
    kExitNoSection = 2,     // the client's section cannot be opened or mapped
    kExitNoSemaphore = 3,   // a link semaphore can be neither opened nor created
};

// What the handler does beyond the link: the report, the dialog and the
// manual-start message. The system's own are the default.
struct zrCrashHandlerActions {
    std::function<zrCrashTrace(const zrCrashLinkRecord& record)> runReport;
    std::function<void()> showCrashDialog;  // shows crashTrace()
    std::function<void()> showManualStartMessage;
    // Optional. Called with the settings once the command line and the
    // environment are read; after a report, while the client still waits;
    // and at the end of the link path, after the dialog.
    std::function<void(const zrCrashSettings& settings)> configure;
    std::function<void()> beforeRelease;
    std::function<void(bool crashed)> finish;
};
zrCrashHandlerActions systemCrashHandlerActions();

// Waits on the link for the client; on a crash runs the report, releases the
// client, then shows the dialog. A crash record that the link refuses is
// said on standard error and released without a report or a dialog. Returns
// the exit code.
int runLinkPath(zrCrashLinkPort& link, const zrCrashHandlerActions& actions);

// The whole program: start-up, then the link path, the forced dialog or the
// manual-start message. The arguments are the program's path and its
// command line as UTF-8.
int runCrashHandler(const std::vector<std::string>& arguments, const zrCrashHandlerActions& actions);

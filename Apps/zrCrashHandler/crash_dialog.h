#pragma once

// The crash dialog with the trace of the last crash (crashTrace()); returns
// when the user closes it.
void showCrashDialog();

// The warning that the handler is not meant to be started by hand.
void showManualStartMessage();

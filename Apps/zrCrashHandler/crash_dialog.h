#pragma once

// The crash dialog with the frames of the last crash (crashFrames()); returns
// when the user closes it.
void showCrashDialog();

// The warning that the handler is not meant to be started by hand.
void showManualStartMessage();

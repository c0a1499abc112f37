#pragma once

#include <functional>
#include <string>

// The crash dialog with the trace of the last crash (crashTrace()); returns
// when the user closes it.
void showCrashDialog();

// The warning that the handler is not meant to be started by hand.
void showManualStartMessage();

// What the dialog offers for sending the report to a crash server; empty
// functions when nothing is sent. The dialog sends when it is closed, unless
// its box "Do not send this report" is ticked, and shows how it went.
struct zrCrashDialogUpload {
    std::function<std::string()> send;  // posts the report; the text to show ("Report sent: ID")
    std::function<void()> discard;      // the user chose not to send it
};
zrCrashDialogUpload& crashDialogUpload();

#define ZR_CRASH_DO_NOT_SEND_TEXT "Do not send this report"

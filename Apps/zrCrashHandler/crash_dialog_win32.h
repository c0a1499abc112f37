#pragma once

// The Windows crash dialog's pieces, for the program and its tests.

#include <windows.h>

#include <cstdint>

// Creates the dialog from resource 106 of the instance, modeless and without
// owner, its list filled from crashTrace().
HWND createCrashDialog(HINSTANCE instance);

// Gives the two command links their glyphs, on Windows 8.1 (6.3) or later
// only; older versions keep the default arrows.
void setCommandLinkGlyphs(HWND dialog, uint32_t majorVersion, uint32_t minorVersion);

struct zrCrashDialogUpload;
// With a crash server: grows the dialog by one row for the box "Do not send
// this report" (ZR_IDC_DO_NOT_SEND) and a status line (ZR_IDC_UPLOAD_STATUS).
// Close Window then sends first, on a thread of its own while the dialog
// stays alive, shows the outcome for a moment and then ends the loop.
void offerUpload(HWND dialog, const zrCrashDialogUpload& upload);

// Puts the fenced crash report on the clipboard; failures are silent.
void copyReportToClipboard();

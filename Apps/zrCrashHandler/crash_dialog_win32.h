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

// Puts the fenced crash report on the clipboard; failures are silent.
void copyReportToClipboard();

#pragma once

#include <cstdio>
#include <string>

// Opens a capture log file for writing, truncated, in binary mode, readable
// and writable by its owner only: captured traffic holds account names, tokens
// and hashes. nullptr when it cannot be opened.
std::FILE* openPrivateLogFile(const std::string& utf8Path);

// Creates or opens the named event "KelPatcherEvent" (manual reset) and leaves
// it unsignalled; the handle stays open for the rest of the process. Windows
// has such events; elsewhere there is nothing to do.
void resetPatcherEvent();

// How the client path field's completer picks programs: on Windows by the
// name filter "*.exe"; elsewhere programs have no extension and are picked by
// their execute permission (nameFilter then null).
struct ClientProgramFilter {
    const char* nameFilter;
    bool executablesOnly;
};
ClientProgramFilter clientProgramFilter();

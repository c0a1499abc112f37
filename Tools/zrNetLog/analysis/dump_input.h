#pragma once

#include "capture/log_file_open.h"

#include <cstdio>
#include <stdexcept>
#include <string>

// One log file to decode and the protocol it holds (0 GateKeeper, 1 Auth, 2 Game).
struct DumpInput {
    std::string path;
    int protocolIndex;
};

// Ends the run: an input that cannot be read, or output that cannot be
// written. The text says which.
class DumpFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends a run once everything is written: inputs that stopped at a malformed
// entry, each named on a line of the text as "FILE:LINE: PROBLEM".
class MalformedInputs : public DumpFailure {
public:
    using DumpFailure::DumpFailure;
};

// Opens an input for reading without ever waiting (a named pipe is refused,
// not read). Throws DumpFailure: "Not a regular file: FILE" or "Cannot open
// log file: FILE".
inline std::FILE* openDumpInput(const DumpInput& input) {
    try {
        return openLogFileForReading(input.path);
    } catch (const LogFileOpenError& error) {
        if (error.kind() == LogFileOpenError::Kind::NotRegularFile) throw DumpFailure("Not a regular file: " + input.path);
        throw DumpFailure("Cannot open log file: " + input.path);
    }
}

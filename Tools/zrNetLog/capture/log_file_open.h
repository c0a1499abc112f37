#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

// Why a log file could not be opened for reading; what() is the reason, fit to
// show under the file's name: the system's text, or for a file that is not a
// regular file "Not a regular file (a named pipe)" and the like.
class LogFileOpenError : public std::runtime_error {
public:
    enum class Kind { CannotOpen, NotRegularFile };
    LogFileOpenError(Kind kind, const std::string& reason) : std::runtime_error(reason), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Opens a log file for reading, in binary mode, without ever waiting: anything
// but a regular file (a named pipe, a device, a directory, a socket) is
// refused before a byte of it is read, and opening a named pipe does not wait
// for its writer. The caller owns the file. Throws LogFileOpenError.
std::FILE* openLogFileForReading(const std::string& utf8Path);

// The reason given for a file that is not a regular file; what says what it
// is ("a named pipe").
inline std::string notRegularFileReason(const char* what) {
    return std::string("Not a regular file (") + what + ")";
}

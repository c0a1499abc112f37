#include "capture/log_file_open.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* kindOfFile(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

[[noreturn]] void throwSystemError(int error) {
    throw LogFileOpenError(LogFileOpenError::Kind::CannotOpen, std::strerror(error));
}

[[noreturn]] void throwNotRegular(mode_t mode) {
    throw LogFileOpenError(LogFileOpenError::Kind::NotRegularFile, notRegularFileReason(kindOfFile(mode)));
}

}  // namespace

std::FILE* openLogFileForReading(const std::string& utf8Path) {
    // Refused before anything is opened: opening a device may already act.
    struct stat info {};
    if (::stat(utf8Path.c_str(), &info) != 0) throwSystemError(errno);
    if (!S_ISREG(info.st_mode)) throwNotRegular(info.st_mode);

    // The path may name something else by now: O_NONBLOCK keeps the open of
    // a named pipe from waiting for a writer, and what was opened is checked.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throwSystemError(errno);
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throwSystemError(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throwNotRegular(info.st_mode);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        throwSystemError(error);
    }
    return file;
}

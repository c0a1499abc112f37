#include "file_platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* openFileUtf8(const std::string& path, const std::string& mode) {
    // "t" (text mode) means nothing here; the C library is told only the rest.
    std::string posixMode;
    for (char c : mode)
        if (c != 't')
            posixMode += c;
    return std::fopen(path.c_str(), posixMode.c_str());
}

int seekFile(std::FILE* file, int64_t offset, int origin) { return fseeko(file, offset, origin); }

int64_t tellFile(std::FILE* file) { return ftello(file); }

bool truncateFile(std::FILE* file, uint64_t size) {
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

namespace {
uint32_t setFirstByteLock(std::FILE* file, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    while (fcntl(fileno(file), F_SETLKW, &lock) != 0) {
        if (errno != EINTR)
            return static_cast<uint32_t>(errno);
    }
    return 0;
}
}  // namespace

// POSIX record locks on the first byte order writers of different processes
// as LockFileEx does on Windows. They belong to the process, so two logs of
// one process sharing a file do not exclude each other (nor do they need to:
// lines are posted from one thread).
uint32_t lockFirstByte(std::FILE* file) { return setFirstByteLock(file, F_WRLCK); }

uint32_t unlockFirstByte(std::FILE* file) { return setFirstByteLock(file, F_UNLCK); }

bool makeFileWritable(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    return chmod(path.c_str(), status.st_mode | S_IWUSR) == 0;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool renameReplacing(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// 0666 before the umask, as fopen creates files.
FileHandle createNewFile(const std::string& path) {
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoFileHandle : fd;
}

bool writeAll(FileHandle file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(static_cast<int>(file), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Linux releases the descriptor even when close is interrupted, so EINTR is no
// failure here (and closing again could close someone else's descriptor).
bool closeFileHandle(FileHandle file) { return close(static_cast<int>(file)) == 0 || errno == EINTR; }

bool isAlreadyExistsError(uint32_t error) { return error == EEXIST; }

bool isNotFoundError(uint32_t error) { return error == ENOENT || error == ENOTDIR; }

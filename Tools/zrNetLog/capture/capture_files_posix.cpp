#include "capture/capture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* openPrivateLogFile(const std::string& utf8Path) {
    const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // An existing file keeps its mode through O_CREAT; narrow it too.
    ::fchmod(fd, 0600);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return file;
}

void resetPatcherEvent() {}

ClientProgramFilter clientProgramFilter() { return {nullptr, true}; }

#include "paths.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

PathStyle nativePathStyle() { return PathStyle::Posix; }

// Creation time is the birth time where the file system records one, else the
// time of the last status change, which is what stat calls st_ctime.
std::optional<PlatformFileStatus> platformFileStatus(const std::string& path) {
    struct statx status;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    const int64_t created = (status.stx_mask & STATX_BTIME) ? status.stx_btime.tv_sec : status.stx_ctime.tv_sec;
    uint32_t mode = 0;
    if (S_ISDIR(status.stx_mode))
        mode |= 0x4000;
    if (S_ISREG(status.stx_mode))
        mode |= 0x8000;
    return PlatformFileStatus{static_cast<int64_t>(status.stx_size), created, status.stx_mtime.tv_sec, mode};
}

bool platformCreateOneDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

// $XDG_DATA_HOME, else ~/.local/share: the per-user home of application data.
std::optional<std::string> localAppDataFolder() {
    std::string folder;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/')
        folder = dataHome;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        folder = joinPaths(home, ".local/share");
    else
        return std::nullopt;
    if (!createDirectory(folder, true))
        return std::nullopt;
    return folder;
}

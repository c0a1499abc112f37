#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Both separators are accepted everywhere; joining inserts the one of the
// given style (Windows: backslash; POSIX: slash, since a backslash is an
// ordinary file-name character there).
enum class PathStyle { Windows, Posix };
PathStyle nativePathStyle();

// The last component: "b.cpp" for "D:\a\b.cpp", "sub" for "dir/sub/". A slash
// anywhere wins over a later backslash.
std::string fileName(std::string_view path);

// Everything before the last slash, else before the last backslash, else "".
std::string parentPath(std::string_view path);

std::string joinPaths(std::string_view a, std::string_view b, PathStyle style = nativePathStyle());

enum : uint32_t {
    kFileExists = 0x1,
    kFileIsDirectory = 0x2,
    kFileIsRegular = 0x4,
};

struct FileInfo {
    std::string path;
    int64_t size = -1;             // -1 when the file does not exist
    int64_t creationTime = 0;      // seconds since 1970
    int64_t modificationTime = 0;  // seconds since 1970
    uint32_t flags = 0;
};

FileInfo fileInfo(const std::string& path);

// Creates the directory, first its missing parents when checkParents is set.
// Returns whether the directory exists afterwards.
bool createDirectory(const std::string& path, bool checkParents);

// The user's local application-data folder joined with "Kel Live"; "" while the
// platform cannot name the folder (a later call asks again).
std::string userDataDirectory();

// The user data directory joined with "Log" (the relative "Log" when there is
// none), created if missing on every call.
std::string logDirectory();

// Platform layer: the raw status of a path, one directory, the per-user base.
struct PlatformFileStatus {
    int64_t size;
    int64_t creationTime;
    int64_t modificationTime;
    uint32_t mode;  // 0x4000 directory, 0x8000 regular file
};
std::optional<PlatformFileStatus> platformFileStatus(const std::string& path);
bool platformCreateOneDirectory(const std::string& path);
std::optional<std::string> localAppDataFolder();

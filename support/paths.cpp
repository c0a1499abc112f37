/*
 * Splits and joins paths as plain text, and looks up or creates directories through the platform
 * functions declared in the header. createDirectory combines the two halves: it cuts a path into
 * parents and asks fileInfo which of them exist. The user data and log directories are worked out
 * on first need and kept in variables shared under one mutex.
 */
#include "paths.h"

#include <fmt/format.h>

#include <mutex>

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The index of the last slash, or of the last backslash when the path has no slash.
std::string_view::size_type lastSeparator(std::string_view path) {
    auto slash = path.rfind('/');
    return slash != std::string_view::npos ? slash : path.rfind('\\');
}
}  // namespace

std::string fileName(std::string_view path) {
    // Drops trailing slashes one by one: "dir/sub//" becomes "dir/sub", and "/" becomes "". A
    // trailing backslash stays, so "a\b\" has an empty name.
    while (!path.empty() && path.back() == '/')
        path = path.substr(0, path.rfind('/'));
    auto separator = lastSeparator(path);
    if (separator == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(separator + 1));
}

std::string parentPath(std::string_view path) {
    auto separator = lastSeparator(path);
    if (separator == std::string_view::npos)
        return {};
    return std::string(path.substr(0, separator));
}

std::string joinPaths(std::string_view a, std::string_view b, PathStyle style) {
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    // The early returns above matter here: back and front need non-empty text.
    const bool aEnds = isSeparator(a.back());
    const bool bStarts = isSeparator(b.front());
    // With a separator on both sides the one from `a` is kept: "/home/u/" and "/Log" give
    // "/home/u/Log".
    if (aEnds && bStarts)
        return fmt::format("{}{}", a, b.substr(1));
    if (aEnds || bStarts)
        return fmt::format("{}{}", a, b);
    if (style == PathStyle::Windows)
        return fmt::format("{}\\{}", a, b);
    return fmt::format("{}/{}", a, b);
}

FileInfo fileInfo(const std::string& path) {
    FileInfo info;
    info.path = path;
    if (path.empty())
        return info;
    auto status = platformFileStatus(path);
    if (!status)
        return info;
    info.flags = kFileExists;
    info.size = status->size;
    info.creationTime = status->creationTime;
    info.modificationTime = status->modificationTime;
    if (status->mode & 0x4000)
        info.flags |= kFileIsDirectory;
    if (status->mode & 0x8000)
        info.flags |= kFileIsRegular;
    return info;
}

bool createDirectory(const std::string& path, bool checkParents) {
    std::string target = path;
    // A path ending in a backslash has an empty name, so "a\b\" is cut to "a\b"; "d/" has the name
    // "d" and keeps its slash.
    if (fileName(target).empty())
        target = parentPath(target);
    if (checkParents) {
        std::string parent = parentPath(target);
        // Recursion stops at an existing parent or an empty one. With nothing there, "a/b/c"
        // creates "a", then "a/b", and the outermost call adds "c".
        if (!parent.empty() && !(fileInfo(parent).flags & kFileExists) && !createDirectory(parent, true))
            return false;
    }
    if (fileInfo(target).flags & kFileExists)
        return true;
    return platformCreateOneDirectory(target);
}

namespace {
// Guards the three variables below. It is not recursive, so code holding it must call
// userDataDirectoryLocked, not userDataDirectory.
std::mutex directoriesMutex;
std::string keptUserDataDirectory;
std::string keptLogDirectory;
bool logDirectoryKnown = false;

// The caller holds directoriesMutex. An empty kept path doubles as "not known yet", which is why a
// failed lookup is repeated by the next call.
std::string userDataDirectoryLocked() {
    if (keptUserDataDirectory.empty()) {
        auto base = localAppDataFolder();
        if (!base)
            return {};
        keptUserDataDirectory = joinPaths(*base, "Kel Live");
        createDirectory(keptUserDataDirectory, false);
    }
    return keptUserDataDirectory;
}
}  // namespace

std::string userDataDirectory() {
    std::lock_guard lock(directoriesMutex);
    return userDataDirectoryLocked();
}

std::string logDirectory() {
    std::string directory;
    {
        std::lock_guard lock(directoriesMutex);
        // The first call settles the path for the life of the process, even when it is the
        // relative "Log".
        if (!logDirectoryKnown) {
            keptLogDirectory = joinPaths(userDataDirectoryLocked(), "Log");
            logDirectoryKnown = true;
        }
        directory = keptLogDirectory;
    }
    // Works on the local copy, so the lock is not held during file-system calls.
    createDirectory(directory, false);
    return directory;
}

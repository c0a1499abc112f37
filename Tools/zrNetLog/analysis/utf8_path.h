#pragma once

#include <filesystem>
#include <string>

// The path of a UTF-8 text for std::filesystem, whose narrow strings are the
// code page's on Windows.
inline std::filesystem::path utf8Path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

/*
 * Implements the platform layer with Windows calls, converting UTF-8 paths to UTF-16 on the way in
 * and folder names back on the way out.
 */
#include "paths.h"

#include "utf.h"

#include <windows.h>
#include <shlobj.h>
#include <sys/stat.h>

namespace {
// The pointer borrows from `text`: a temporary passed here lives only until the end of the calling
// full expression.
const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
}  // namespace

PathStyle nativePathStyle() { return PathStyle::Windows; }

std::optional<PlatformFileStatus> platformFileStatus(const std::string& path) {
    struct _stat64 status;
    if (_wstat64(wide(utf8ToUtf16(path)), &status) != 0)
        return std::nullopt;
    // The C runtime's own mode bits for directories and regular files are already 0x4000 and
    // 0x8000.
    return PlatformFileStatus{status.st_size, status.st_ctime, status.st_mtime, static_cast<uint32_t>(status.st_mode)};
}

bool platformCreateOneDirectory(const std::string& path) {
    return CreateDirectoryW(wide(utf8ToUtf16(path)), nullptr) != FALSE;
}

std::optional<std::string> localAppDataFolder() {
    wchar_t buffer[MAX_PATH] = {};
    // TRUE asks for the folder to be created if missing; the call requires a buffer of MAX_PATH
    // characters.
    if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_LOCAL_APPDATA, TRUE))
        return std::nullopt;
    return utf16ToUtf8(reinterpret_cast<const char16_t*>(buffer));
}

#include "capture/log_file_open.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <system_error>

namespace {

[[noreturn]] void throwSystemError(DWORD error) {
    throw LogFileOpenError(LogFileOpenError::Kind::CannotOpen, std::system_category().message(int(error)));
}

[[noreturn]] void throwNotRegular(const char* what) {
    throw LogFileOpenError(LogFileOpenError::Kind::NotRegularFile, notRegularFileReason(what));
}

}  // namespace

std::FILE* openLogFileForReading(const std::string& utf8Path) {
    const std::wstring path =
        std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end())).wstring();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throwNotRegular("a directory");
    // Opening a named pipe connects to it or fails at once; it never waits.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throwSystemError(GetLastError());
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        CloseHandle(handle);
        throwNotRegular(type == FILE_TYPE_PIPE ? "a named pipe" : type == FILE_TYPE_CHAR ? "a device" : "a special file");
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        throwSystemError(ERROR_INVALID_HANDLE);
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        _close(fd);
        throwSystemError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return file;
}

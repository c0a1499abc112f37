#include "file_platform.h"

#include "utf.h"

#include <algorithm>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {
const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

HANDLE systemHandle(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }
}  // namespace

// The mode text is plain ASCII of fewer than eight characters (checked by the
// caller), so it is widened character by character.
std::FILE* openFileUtf8(const std::string& path, const std::string& mode) {
    wchar_t wideMode[8] = {};
    for (size_t i = 0; i < mode.size() && i < 7; ++i)
        wideMode[i] = static_cast<unsigned char>(mode[i]);
    return _wfopen(wide(utf8ToUtf16(path)), wideMode);
}

int seekFile(std::FILE* file, int64_t offset, int origin) { return _fseeki64(file, offset, origin); }

int64_t tellFile(std::FILE* file) { return _ftelli64(file); }

bool truncateFile(std::FILE* file, uint64_t size) {
    return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

uint32_t lockFirstByte(std::FILE* file) {
    OVERLAPPED overlapped = {};
    if (!LockFileEx(systemHandle(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &overlapped))
        return GetLastError();
    return 0;
}

uint32_t unlockFirstByte(std::FILE* file) {
    OVERLAPPED overlapped = {};
    if (!UnlockFileEx(systemHandle(file), 0, 1, 0, &overlapped))
        return GetLastError();
    return 0;
}

bool makeFileWritable(const std::string& path) { return _wchmod(wide(utf8ToUtf16(path)), _S_IWRITE) == 0; }

bool removeFile(const std::string& path) { return DeleteFileW(wide(utf8ToUtf16(path))) != FALSE; }

// A rename within one volume that replaces the target as one step. ReplaceFileW
// would keep the old file's attributes and creation time, but takes several
// steps that can fail half-way and fails when there is no old file.
bool renameReplacing(const std::string& from, const std::string& to) {
    return MoveFileExW(wide(utf8ToUtf16(from)), wide(utf8ToUtf16(to)), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Others may read the file while it is written, but neither write, rename nor
// remove it.
FileHandle createNewFile(const std::string& path) {
    const HANDLE file = CreateFileW(wide(utf8ToUtf16(path)), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? kNoFileHandle : reinterpret_cast<FileHandle>(file);
}

bool writeAll(FileHandle file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes.data(), chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool closeFileHandle(FileHandle file) { return CloseHandle(reinterpret_cast<HANDLE>(file)) != FALSE; }

bool isAlreadyExistsError(uint32_t error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

bool isNotFoundError(uint32_t error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

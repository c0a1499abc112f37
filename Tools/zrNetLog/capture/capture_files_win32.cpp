#include "capture/capture_files.h"

#include <windows.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>

#include <string>

namespace {

std::wstring toWide(const std::string& utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), units);
    return wide;
}

}  // namespace

std::FILE* openPrivateLogFile(const std::string& utf8Path) {
    // A protected DACL that grants the file's owner full access and nobody
    // else anything.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE handle = CreateFileW(toWide(utf8Path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descriptor);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

void resetPatcherEvent() {
    // Each launch opens one more handle, which stays open for the process's life.
    if (HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"KelPatcherEvent")) ResetEvent(event);
}

ClientProgramFilter clientProgramFilter() { return {"*.exe", false}; }

#include "crash_dump.h"

#include "utf.h"

#include <windows.h>
#include <dbghelp.h>

bool writeCrashDump(const std::string& path, const zrCrashTarget& target) {
    const std::u16string widePath = utf8ToUtf16(path);
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(widePath.c_str()), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    MINIDUMP_EXCEPTION_INFORMATION exception;
    exception.ThreadId = target.threadId;
    exception.ExceptionPointers = reinterpret_cast<PEXCEPTION_POINTERS>(target.exceptionPointersAddress);
    exception.ClientPointers = TRUE;
    const BOOL written = MiniDumpWriteDump(reinterpret_cast<HANDLE>(target.processHandle), target.processId, file,
                                           MiniDumpNormal, &exception, nullptr, nullptr);
    CloseHandle(file);
    return written != FALSE;
}

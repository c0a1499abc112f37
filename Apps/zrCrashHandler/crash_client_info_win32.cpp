/*
 * Asks Windows about the crashed client through the target's process handle, which must still be
 * open; a failed query gives an empty result.
 */
#include "crash_client_info.h"

#include "paths.h"
#include "utf.h"

#include <windows.h>

std::string clientProgramName(const zrCrashTarget& target) {
    wchar_t path[MAX_PATH * 4];
    // In: the buffer's capacity in characters; out: the path's length without its terminator.
    DWORD length = DWORD(std::size(path));
    if (!QueryFullProcessImageNameW(reinterpret_cast<HANDLE>(target.processHandle), 0, path, &length)) return {};
    std::string name = fileName(utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(path), length)));
    // A name that is only ".exe" stays whole; "Demo.EXE" becomes "Demo".
    if (name.size() > 4) {
        std::string extension = name.substr(name.size() - 4);
        for (char& c : extension) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (extension == ".exe") name.resize(name.size() - 4);
    }
    return name;
}

std::optional<uint64_t> clientUptimeMs(const zrCrashTarget& target) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(reinterpret_cast<HANDLE>(target.processHandle), &created, &exited, &kernel, &user))
        return std::nullopt;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    const uint64_t from = ticks(created), to = ticks(now);
    // Ticks are 100 ns, so 25,000,000 give 2,500 ms; a clock set back before the start gives 0,
    // not a wrapped difference.
    return to > from ? (to - from) / 10'000 : 0;
}

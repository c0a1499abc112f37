#include "crash_environment.h"

#include "utf.h"

#include <windows.h>

#include <cstdlib>

std::optional<std::string> environmentVariable(const char* name) {
    const std::u16string wideName = utf8ToUtf16(name);
    const wchar_t* value = _wgetenv(reinterpret_cast<const wchar_t*>(wideName.c_str()));
    if (value == nullptr) return std::nullopt;
    return utf16ToUtf8(reinterpret_cast<const char16_t*>(value));
}

bool hasInteractiveDisplay() {
    // A service runs in a window station nobody sees; its dialogs wait for ever.
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr))
        return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

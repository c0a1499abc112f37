#include "result_code.h"

#include "utf.h"

#include <windows.h>

uint32_t lastPlatformError() { return GetLastError(); }

std::optional<std::string> systemResultCodeDescription(qmResultCode code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code.value, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (buffer == nullptr)
        return std::nullopt;
    std::string text = utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
    LocalFree(buffer);
    if (length == 0)
        return std::nullopt;
    return text;
}

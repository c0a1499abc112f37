/*
 * Fetches Windows' own text for an error code, trims its ending and converts it from UTF-16 to
 * UTF-8.
 */
#include "testing/system_reasons.h"

#include <windows.h>

namespace {

std::string systemMessage(DWORD error) {
    wchar_t message[512];
    DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                 message, DWORD(std::size(message)), nullptr);
    while (units > 0 && (message[units - 1] == L'\r' || message[units - 1] == L'\n')) --units;
    // One full stop at most goes, and only after the line end behind it is gone.
    if (units > 0 && message[units - 1] == L'.') --units;
    // This call only measures; with 0 units it returns 0 and the text stays empty.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, message, int(units), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, message, int(units), text.data(), bytes, nullptr, nullptr);
    return text;
}

}  // namespace

std::string missingFileReason() { return systemMessage(ERROR_FILE_NOT_FOUND); }

std::string brokenPipeReason() { return systemMessage(ERROR_BROKEN_PIPE); }

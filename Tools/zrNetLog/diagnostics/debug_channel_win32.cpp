#include <windows.h>

#include <string>
#include <string_view>

void writeDebugOutput(std::string_view text) {
    if (text.empty()) return;
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), units);
    OutputDebugStringW(wide.c_str());
}

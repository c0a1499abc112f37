/*
 * Runs a Win32 search for everything in the directory, keeps the entries without the directory
 * attribute, and converts from UTF-8 and back around the wide calls.
 */
#include "directory_listing.h"

#include "paths.h"
#include "utf.h"

#include <windows.h>

#include <algorithm>

std::vector<std::string> fileNamesIn(const std::string& directory) {
    std::vector<std::string> names;
    const std::u16string pattern = utf8ToUtf16(joinPaths(directory, "*"));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled found, so the body runs before FindNextFileW.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(utf16ToUtf8(reinterpret_cast<const char16_t*>(found.cFileName)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

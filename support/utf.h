#pragma once

#include <string>
#include <string_view>

// UTF-8 is the program's own text; UTF-16 exists only at the Windows boundary.
// Both conversions are total: a malformed sequence becomes U+FFFD instead of
// failing, so that a bad byte in a path or a system text never stops a report.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

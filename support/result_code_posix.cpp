#include "result_code.h"

#include <cerrno>
#include <cstring>

uint32_t lastPlatformError() { return static_cast<uint32_t>(errno); }

// Error numbers reach result codes as 0x8007xxxx (see resultCodeFromError), so
// those, and success, are described with the C library's error texts.
std::optional<std::string> systemResultCodeDescription(qmResultCode code) {
    if (code.value == 0)
        return std::string("Success");
    if ((code.value & 0xFFFF0000u) != 0x80070000u)
        return std::nullopt;
    const char* text = strerrordesc_np(static_cast<int>(code.value & 0xFFFFu));
    if (text == nullptr)
        return std::nullopt;
    return std::string(text);
}

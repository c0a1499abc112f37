#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

// A platform result code (an HRESULT): negative values are failures.
struct qmResultCode {
    uint32_t value = 0;

    bool isFailure() const { return static_cast<int32_t>(value) < 0; }
    friend bool operator==(qmResultCode, qmResultCode) = default;
};

// A platform error number becomes a result code in the system's own facility:
// zero and negative numbers stay, positive ones become 0x8007xxxx.
qmResultCode resultCodeFromError(uint32_t error);

// The last error of the calling thread (GetLastError or errno).
uint32_t lastPlatformError();

// The system's description of the code, or nothing when it has none. Windows
// texts end with a carriage return and a line feed, as the system writes them.
std::optional<std::string> systemResultCodeDescription(qmResultCode code);

// "{}" gives the system's description or "unknown HRRESULT 0x" and lower-case
// digits; "{:X}" asks for upper-case digits in that fallback.
template <>
struct fmt::formatter<qmResultCode> {
    bool upperCase = false;

    constexpr auto parse(format_parse_context& context) {
        auto it = context.begin();
        if (it != context.end() && (*it == 'x' || *it == 'X')) {
            upperCase = *it == 'X';
            ++it;
        }
        if (it != context.end() && *it != '}')
            throw format_error("a result code takes no format but x or X");
        return it;
    }

    template <typename FormatContext>
    auto format(qmResultCode code, FormatContext& context) const {
        if (auto description = systemResultCodeDescription(code))
            return fmt::format_to(context.out(), "{}", *description);
        if (upperCase)
            return fmt::format_to(context.out(), "unknown HRRESULT 0x{:X}", code.value);
        return fmt::format_to(context.out(), "unknown HRRESULT 0x{:x}", code.value);
    }
};

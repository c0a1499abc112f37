#include "result_code.h"

qmResultCode resultCodeFromError(uint32_t error) {
    if (static_cast<int32_t>(error) <= 0)
        return {error};
    return {(error & 0xFFFFu) | 0x80070000u};
}

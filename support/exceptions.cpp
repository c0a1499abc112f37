#include "exceptions.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kErrorKindNames[] = {
    "kNo_qmError", "kNilParam_qmError", "kBadParam_qmError", "kInternal_qmError", "kOS_qmError",
};
}

const char* errorKindName(int32_t kind) {
    if (kind < 0 || kind >= static_cast<int32_t>(std::size(kErrorKindNames)))
        return "";
    return kErrorKindNames[kind];
}

qmException::qmException(int32_t kind, int32_t parameter) : kind_(kind), parameter_(parameter) {}

qmException::qmException(int32_t kind, int32_t parameter, const char* message) : qmException(kind, parameter) {
    std::snprintf(message_, sizeof message_, "%s", message != nullptr ? message : "");
}

qmOSException::qmOSException() : qmException(kOS_qmError, -1) {
    std::snprintf(message_, sizeof message_, "%s (%ld)", errorKindName(kind()), static_cast<long>(parameter()));
}

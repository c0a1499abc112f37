/*
 * Looks both texts up by error number through strerror and copies them into strings at once.
 */
#include "testing/system_reasons.h"

#include <cerrno>
#include <cstring>

std::string missingFileReason() { return std::strerror(ENOENT); }

std::string brokenPipeReason() { return std::strerror(EPIPE); }

#pragma once

#include "crash_report.h"

#include <cstdint>
#include <optional>
#include <string>

// The crashed client's program name as its user knows it ("python3",
// "zrCrashDemoClient"), without a directory or ".exe"; "" when it cannot be read.
std::string clientProgramName(const zrCrashTarget& target);

// How long the client had run when it crashed, in milliseconds.
std::optional<uint64_t> clientUptimeMs(const zrCrashTarget& target);

#pragma once

#include "crash_report.h"

#include <string>

// Writes a dump of the crashed client, of the platform's smallest kind with
// the crash's exception information, to the file at path (replaced). Returns
// whether a dump was written; a failure is said on standard error only.
bool writeCrashDump(const std::string& path, const zrCrashTarget& target);

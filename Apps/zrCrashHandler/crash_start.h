#pragma once

#include "arg_parser.h"
#include "crash_link.h"

#include <string>
#include <vector>

// The three ways a run of the crash handler can go.
enum class zrCrashStartPath { Link, ForcedDialog, ManualStart };

struct zrCrashStart {
    zrCrashStartPath path = zrCrashStartPath::ManualStart;
    std::string linkName;      // for the link path
    int parserError = kArgNoError;
};

enum : uint64_t { kArgFile = 0, kArgForce = 1 };

// "file", the link name (a required string), then "force" (a flag).
std::vector<zrArgDef> crashHandlerArguments();

// Parses the whole command line, the program's path first, and picks the
// path: the link with a usable link name, else the forced dialog when
// "force" is set, else the manual-start message.
zrCrashStart chooseCrashStart(const std::vector<std::string>& arguments, zrLinkNameRules rules);

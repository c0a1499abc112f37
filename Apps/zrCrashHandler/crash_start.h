#pragma once

#include "arg_parser.h"
#include "crash_link.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The three ways a run of the crash handler can go.
enum class zrCrashStartPath { Link, ForcedDialog, ManualStart };

// How a crash is delivered on a machine nobody watches: a report directory,
// a crash server, and no dialog.
struct zrCrashSettings {
    bool noDialog = false;        // "-no-dialog", ZR_CRASH_NO_DIALOG=1, or no display to show a dialog on
    std::string reportDirectory;  // "-report-dir DIR", ZR_CRASH_REPORT_DIR; empty: the log directory
    std::string uploadUrl;        // "-upload URL", ZR_CRASH_UPLOAD_URL; empty: nothing is sent
};

struct zrCrashStart {
    zrCrashStartPath path = zrCrashStartPath::ManualStart;
    std::string linkName;      // for the link path
    int parserError = kArgNoError;
    zrCrashSettings settings;  // as the command line gives them
};

enum : uint64_t { kArgFile = 0, kArgForce = 1, kArgNoDialog = 2, kArgReportDir = 3, kArgUpload = 4 };

// "file", the link name (a required string), then "force" (a flag).
std::vector<zrArgDef> crashHandlerArguments();
// The same, then the options for unattended machines: "no-dialog" (a flag),
// "report-dir" and "upload" (strings).
std::vector<zrArgDef> crashHandlerArgumentsWithFarmOptions();

// The settings the command line leaves unset, from the environment (lookup
// returns a variable's value, or nothing), and no dialog where there is no
// display.
using zrEnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
zrCrashSettings completeCrashSettings(zrCrashSettings settings, const zrEnvironmentLookup& lookup, bool hasDisplay);

// Parses the whole command line, the program's path first, and picks the
// path: the link with a usable link name, else the forced dialog when
// "force" is set, else the manual-start message.
zrCrashStart chooseCrashStart(const std::vector<std::string>& arguments, zrLinkNameRules rules);

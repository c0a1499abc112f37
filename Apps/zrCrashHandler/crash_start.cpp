/*
 * Decides how a run of the crash handler goes and with which settings. chooseCrashStart parses the
 * command line against the argument definitions and picks link, forced dialog or manual start;
 * completeCrashSettings then fills what the command line left open from the environment.
 */
#include "crash_start.h"

std::vector<zrArgDef> crashHandlerArguments() {
    return {{kArgRequired | kArgString, "file", kArgFile}, {kArgFlagged | kArgBool, "force", kArgForce}};
}

std::vector<zrArgDef> crashHandlerArgumentsWithFarmOptions() {
    std::vector<zrArgDef> definitions = crashHandlerArguments();
    definitions.push_back({kArgFlagged | kArgBool, "no-dialog", kArgNoDialog});
    definitions.push_back({kArgFlagged | kArgString, "report-dir", kArgReportDir});
    definitions.push_back({kArgFlagged | kArgString, "upload", kArgUpload});
    return definitions;
}

zrCrashSettings completeCrashSettings(zrCrashSettings settings, const zrEnvironmentLookup& lookup, bool hasDisplay) {
    const auto value = [&lookup](const char* name) { return lookup(name).value_or(std::string()); };
    const std::string noDialog = value("ZR_CRASH_NO_DIALOG");
    // The variable can only switch the dialog off: "0" does not undo a -no-dialog from the command
    // line, nor bring a dialog to a machine without a display.
    if (!noDialog.empty() && noDialog != "0") settings.noDialog = true;
    if (!hasDisplay) settings.noDialog = true;
    if (settings.reportDirectory.empty()) settings.reportDirectory = value("ZR_CRASH_REPORT_DIR");
    if (settings.uploadUrl.empty()) settings.uploadUrl = value("ZR_CRASH_UPLOAD_URL");
    return settings;
}

zrCrashStart chooseCrashStart(const std::vector<std::string>& arguments, zrLinkNameRules rules) {
    zrArgParser parser(crashHandlerArgumentsWithFarmOptions());
    zrArgParseState state;
    const bool parsed = parser.Parse(state, arguments);
    zrCrashStart start;
    // Read before the parse result is looked at, so the settings reach the forced dialog and the
    // manual start too.
    if (const zrArgState* noDialog = parser.Find(kArgNoDialog)) start.settings.noDialog = noDialog->boolValue;
    if (const zrArgState* directory = parser.Find(kArgReportDir)) start.settings.reportDirectory = directory->stringValue;
    if (const zrArgState* upload = parser.Find(kArgUpload)) start.settings.uploadUrl = upload->stringValue;
    if (parsed && state.positionalCount >= parser.RequiredCount()) {
        const zrArgState* file = parser.Find(kArgFile);
        if (file != nullptr && isUsableLinkName(file->stringValue, rules)) {
            start.path = zrCrashStartPath::Link;
            start.linkName = file->stringValue;
            return start;
        }
    } else if (parsed) {
        parser.SetLastError(kArgMissingRequired);
    }
    // Still kArgNoError when the parse succeeded but the link name was unusable, so callers must
    // go by the path and not by this value.
    start.parserError = parser.LastError();
    const zrArgState* force = parser.Find(kArgForce);
    start.path = force != nullptr && force->boolValue ? zrCrashStartPath::ForcedDialog : zrCrashStartPath::ManualStart;
    return start;
}

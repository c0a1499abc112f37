#include "crash_start.h"

std::vector<zrArgDef> crashHandlerArguments() {
    return {{kArgRequired | kArgString, "file", kArgFile}, {kArgFlagged | kArgBool, "force", kArgForce}};
}

zrCrashStart chooseCrashStart(const std::vector<std::string>& arguments, zrLinkNameRules rules) {
    zrArgParser parser(crashHandlerArguments());
    zrArgParseState state;
    const bool parsed = parser.Parse(state, arguments);
    zrCrashStart start;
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
    start.parserError = parser.LastError();
    const zrArgState* force = parser.Find(kArgForce);
    start.path = force != nullptr && force->boolValue ? zrCrashStartPath::ForcedDialog : zrCrashStartPath::ManualStart;
    return start;
}

#include "crash_handler.h"

#include "crash_delivery.h"
#include "crash_dialog.h"
#include "crash_environment.h"
#include "crash_report.h"
#include "crash_start.h"
#include "dpi_awareness.h"
#include "exceptions.h"
#include "stackwalk/diagnostics.h"
#include "status_log.h"

#include <fmt/format.h>

zrCrashHandlerActions systemCrashHandlerActions() {
    // The delivery is made once the settings are known; the actions share it.
    auto delivery =
        std::make_shared<std::unique_ptr<zrCrashDelivery>>(std::make_unique<zrCrashDelivery>(zrCrashSettings{}));
    zrCrashHandlerActions actions;
    actions.configure = [delivery](const zrCrashSettings& settings) {
        *delivery = std::make_unique<zrCrashDelivery>(settings);
    };
    actions.runReport = [delivery](const zrCrashLinkRecord& record) { return (*delivery)->runReport(record); };
    actions.beforeRelease = [delivery] { (*delivery)->beforeRelease(); };
    actions.showCrashDialog = [delivery] { (*delivery)->showDialog(); };
    actions.finish = [delivery](bool crashed) { (*delivery)->finish(crashed); };
    actions.showManualStartMessage = [delivery] {
        // A message box with no display to show it on would stop Qt itself.
        if ((*delivery)->noDialog())
            writeNotice("KelCrashHandler: You should never run this manually.\n");
        else
            showManualStartMessage();
    };
    return actions;
}

int runLinkPath(zrCrashLinkPort& link, const zrCrashHandlerActions& actions) {
    zrCrashLinkRecord* record = link.mapRecord();
    if (record == nullptr) return kExitNoSection;
    record->handlerReady = 1;
    link.waitForClient();
    bool crashed = record->crashed != 0;
    if (crashed) {
        if (const std::string refused = link.refusal(*record); !refused.empty()) {
            writeDiagnostic(refused);
            crashed = false;
        }
    }
    zrCrashTrace trace;
    try {
        if (crashed) trace = actions.runReport(*record);
    } catch (const std::exception& error) {
        // Whatever the client's state did to the report, the client is still
        // released and the dialog still shown.
        writeDiagnostic(fmt::format("The crash report failed: {}\n", error.what()));
        trace = {};
    }
    if (crashed && actions.beforeRelease) actions.beforeRelease();
    record->handlerReady = 0;
    // The client may end from here on; the dialog needs nothing more of it.
    link.releaseHandled();
    crashTrace() = std::move(trace);
    if (crashed) actions.showCrashDialog();
    if (actions.finish) {
        try {
            actions.finish(crashed);
        } catch (const std::exception& error) {
            writeDiagnostic(fmt::format("Sending reports failed: {}\n", error.what()));
        }
    }
    record->handlerReady = 0;
    return kExitLinkDone;
}

int runCrashHandler(const std::vector<std::string>& arguments, const zrCrashHandlerActions& actions) {
    zrStatusLog::LogsSuppressed = true;
    zrDpiFunctions::Instance();
    const zrCrashStart start = chooseCrashStart(arguments, nativeLinkNameRules());
    if (actions.configure)
        actions.configure(completeCrashSettings(start.settings, environmentVariable, hasInteractiveDisplay()));
    switch (start.path) {
    case zrCrashStartPath::Link:
        try {
            zrCrashLink link(start.linkName);
            return runLinkPath(link, actions);
        } catch (const qmOSException& error) {
            writeDiagnostic(fmt::format("{}\n", error.what()));
            return kExitNoSemaphore;
        }
    case zrCrashStartPath::ForcedDialog:
        crashTrace() = {};
        actions.showCrashDialog();
        return kExitLinkDone;
    case zrCrashStartPath::ManualStart:
        break;
    }
    actions.showManualStartMessage();
    return kExitManualStart;
}

#include "dpi_awareness.h"

#include "result_code.h"
#include "status_log.h"

namespace {
constexpr intptr_t kPerMonitorAwareV2Context = -4;
constexpr int32_t kPerMonitorDpiAware = 2;
}  // namespace

const std::array<zrDpiEntryName, kDpiEntryCount> kDpiEntryNames = {{
    {"AdjustWindowRectExForDpi", "user32"},
    {"AreDpiAwarenessContextsEqual", "user32"},
    {"EnableNonClientDpiScaling", "user32"},
    {"GetDpiForMonitor", "shcore"},
    {"GetDpiForSystem", "user32"},
    {"GetDpiForWindow", "user32"},
    {"GetSystemDpiForProcess", "user32"},
    {"GetSystemMetricsForDpi", "user32"},
    {"GetThreadDpiAwarenessContext", "user32"},
    {"SetProcessDpiAwareness", "shcore"},
    {"SetProcessDpiAwarenessContext", "user32"},
}};

void runDpiSetup(const zrDpiSetupCalls& calls) {
    zrStatusLog& log = *zrStatusLog::FindOrCreateLog("zorvandbg.log");
    log.PostText(kLogWhite, "--- Begin DPI Awareness ---");
    if (calls.setProcessDpiAwarenessContext) {
        if (calls.setProcessDpiAwarenessContext(kPerMonitorAwareV2Context) == 1) {
            log.PostText(kLogGreen, "Using Per Monitor v2");
            log.PostText(kLogWhite, "--- End DPI Awareness ---");
            return;
        }
        log.PostFormatted(kLogRed, "Failed to set DPI Awareness Per Monitor v2: {}",
                          resultCodeFromError(calls.lastError()));
    } else {
        log.PostText(kLogYellow, "Per Monitor v2 isn't supported on this OS.");
    }
    if (calls.setProcessDpiAwareness) {
        const qmResultCode result{calls.setProcessDpiAwareness(kPerMonitorDpiAware)};
        if (!result.isFailure()) {
            log.PostText(kLogGreen, "Using Per Monitor V1");
            log.PostText(kLogWhite, "--- End DPI Awareness ---");
            return;
        }
        log.PostFormatted(kLogRed, "Failed to set DPI Awareness Per Monitor v1: {}", result);
    }
    if (calls.setProcessDpiAware())
        log.PostText(kLogGreen, "Using System DPI Awareness");
    else
        log.PostFormatted(kLogRed, "Failed to set System DPI Awareness: {}", resultCodeFromError(calls.lastError()));
    log.PostText(kLogWhite, "--- End DPI Awareness ---");
}

zrDpiFunctions& zrDpiFunctions::Instance() {
    static zrDpiFunctions functions;
    return functions;
}

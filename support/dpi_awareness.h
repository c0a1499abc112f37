#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

enum zrDpiEntry : size_t {
    kAdjustWindowRectExForDpi,
    kAreDpiAwarenessContextsEqual,
    kEnableNonClientDpiScaling,
    kGetDpiForMonitor,
    kGetDpiForSystem,
    kGetDpiForWindow,
    kGetSystemDpiForProcess,
    kGetSystemMetricsForDpi,
    kGetThreadDpiAwarenessContext,
    kSetProcessDpiAwareness,
    kSetProcessDpiAwarenessContext,
    kDpiEntryCount,
};

struct zrDpiEntryName {
    const char* entryPoint;
    const char* library;
};

// The optional entry points in loading order, with the library of each.
extern const std::array<zrDpiEntryName, kDpiEntryCount> kDpiEntryNames;

// What the DPI set-up calls; an empty function stands for a missing entry point.
struct zrDpiSetupCalls {
    std::function<int32_t(intptr_t awarenessContext)> setProcessDpiAwarenessContext;  // returns a BOOL
    std::function<uint32_t(int32_t awareness)> setProcessDpiAwareness;                // returns a result code
    std::function<bool()> setProcessDpiAware;
    std::function<uint32_t()> lastError;
};

// Falls back from per-monitor v2 to per-monitor v1 to system awareness,
// reporting each step to the debug log "zorvandbg.log".
void runDpiSetup(const zrDpiSetupCalls& calls);

// The process's DPI entry points, loaded when present; creating it performs
// the DPI set-up. Off Windows no entry point exists, and system awareness
// stands for the toolkit's own scaling, which needs no call.
class zrDpiFunctions {
public:
    // The process-wide record, created (and the set-up run) on first use.
    static zrDpiFunctions& Instance();

    zrDpiFunctions();
    ~zrDpiFunctions();
    zrDpiFunctions(const zrDpiFunctions&) = delete;
    zrDpiFunctions& operator=(const zrDpiFunctions&) = delete;

    // The entry point's address, or null when the system lacks it.
    void* Entry(zrDpiEntry entry) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

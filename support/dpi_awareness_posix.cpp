#include "dpi_awareness.h"

#include <cerrno>

// No DPI entry point exists here: the desktop's toolkit scales every window by
// the user's scale setting, which is what system awareness asks for, so that
// step always succeeds and nothing else is offered to window code.
struct zrDpiFunctions::Impl {};

zrDpiFunctions::zrDpiFunctions() : impl_(std::make_unique<Impl>()) {
    zrDpiSetupCalls calls;
    calls.setProcessDpiAware = [] { return true; };
    calls.lastError = [] { return static_cast<uint32_t>(errno); };
    runDpiSetup(calls);
}

zrDpiFunctions::~zrDpiFunctions() = default;

void* zrDpiFunctions::Entry(zrDpiEntry) const { return nullptr; }

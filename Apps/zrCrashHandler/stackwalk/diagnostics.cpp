/*
 * Keeps one process-wide sink that diagnostics pass through, with standard error as the fallback
 * while it is empty. A limit puts its own counting sink in front of the one it finds, so nested
 * limits must end in reverse order.
 */
#include "stackwalk/diagnostics.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

namespace {
DiagnosticSink& currentSink() {
    static DiagnosticSink sink;
    return sink;
}

void writeTo(const DiagnosticSink& sink, std::string_view text) {
    if (sink) {
        sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void writeDiagnostic(std::string_view text) { writeTo(currentSink(), text); }

DiagnosticSink setDiagnosticSink(DiagnosticSink sink) {
    return std::exchange(currentSink(), std::move(sink));
}

zrDiagnosticLimit::zrDiagnosticLimit(std::size_t maxMessages) {
    previous_ = setDiagnosticSink([this, maxMessages](std::string_view text) {
        if (written_ < maxMessages) {
            ++written_;
            writeTo(previous_, text);
        } else {
            ++withheld_;
        }
    });
}

zrDiagnosticLimit::~zrDiagnosticLimit() {
    // The earlier sink goes back first, so that the count line reaches it instead of being
    // withheld too.
    setDiagnosticSink(previous_);
    if (withheld_ > 0) writeDiagnostic(fmt::format("{} more lookup failures were not written\n", withheld_));
}

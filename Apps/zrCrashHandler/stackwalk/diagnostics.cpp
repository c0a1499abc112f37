#include "stackwalk/diagnostics.h"

#include <cstdio>
#include <utility>

namespace {
DiagnosticSink& currentSink() {
    static DiagnosticSink sink;
    return sink;
}
}  // namespace

void writeDiagnostic(std::string_view text) {
    if (const DiagnosticSink& sink = currentSink()) {
        sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

DiagnosticSink setDiagnosticSink(DiagnosticSink sink) {
    return std::exchange(currentSink(), std::move(sink));
}

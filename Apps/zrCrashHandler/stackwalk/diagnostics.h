#pragma once

#include <functional>
#include <string_view>

// The crash handler's diagnostics go to standard error exactly as formatted,
// without an added line end. Tests replace the sink to read them.
void writeDiagnostic(std::string_view text);

using DiagnosticSink = std::function<void(std::string_view)>;
// Returns the sink it replaces; an empty sink restores standard error.
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);

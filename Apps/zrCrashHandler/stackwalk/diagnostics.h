#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// The crash handler's diagnostics go to standard error exactly as formatted,
// without an added line end. Tests replace the sink to read them.
void writeDiagnostic(std::string_view text);

using DiagnosticSink = std::function<void(std::string_view)>;
// Returns the sink it replaces; an empty sink restores standard error.
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);

// While it lives, passes at most `maxMessages` diagnostics on and counts the
// rest; when it goes, writes one line with that count, if any. A flood of
// lookup failures then costs neither time nor the reader's patience.
class zrDiagnosticLimit {
public:
    explicit zrDiagnosticLimit(std::size_t maxMessages);
    ~zrDiagnosticLimit();
    zrDiagnosticLimit(const zrDiagnosticLimit&) = delete;
    zrDiagnosticLimit& operator=(const zrDiagnosticLimit&) = delete;

private:
    DiagnosticSink previous_;
    std::size_t written_ = 0;
    std::size_t withheld_ = 0;
};

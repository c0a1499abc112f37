#pragma once

#include "stackwalk/diagnostics.h"

#include <string>

// Collects what is written to standard error as diagnostics while it lives.
class DiagnosticCapture {
public:
    DiagnosticCapture() { previous_ = setDiagnosticSink([this](std::string_view text) { text_ += text; }); }
    ~DiagnosticCapture() { setDiagnosticSink(std::move(previous_)); }
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;
    const std::string& text() const { return text_; }

private:
    DiagnosticSink previous_;
    std::string text_;
};

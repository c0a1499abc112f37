#pragma once

#include "stackwalk/diagnostics.h"

#include <cstddef>
#include <string>
#include <string_view>

// The handler shares the crashed program's standard error. What the handler
// has to say about its own work (frames it could not name, threads it could
// not stop, a server that did not answer) goes to its log instead:
// "KelCrashHandler.log" in the report directory.
std::string handlerLogPath(const std::string& reportDirectory);

// Makes the log the place for diagnostics and for Qt's messages from here on.
// Until this is called they go to standard error.
void openHandlerLog(const std::string& path);
const std::string& handlerLogPath();

// Appends the text to the log, or writes it to standard error without one.
void appendToHandlerLog(std::string_view text);

// Writes to standard error as it stands: the few lines meant for the person
// who reads the crashed program's output.
void writeNotice(std::string_view text);

// While it lives, diagnostics go to the log (after a heading line) and are
// counted; when it goes, one line on standard error says how many there were
// and where, if any.
class zrHandlerLogScope {
public:
    explicit zrHandlerLogScope(std::string_view heading);
    ~zrHandlerLogScope();
    zrHandlerLogScope(const zrHandlerLogScope&) = delete;
    zrHandlerLogScope& operator=(const zrHandlerLogScope&) = delete;
    std::size_t count() const { return count_; }

private:
    void take(std::string_view text);
    std::size_t count_ = 0;  // lines
    bool atLineStart_ = true;
    bool active_ = false;
    DiagnosticSink previous_;
};

/*
 * Keeps the path of one log for the whole process and sends diagnostics there while a
 * zrHandlerLogScope lives. The scope installs take() as the diagnostic sink, which counts each
 * text's lines and appends it to the file. openHandlerLog() has to run before a scope is built,
 * since with an empty path the scope stays inactive and leaves the current sink in place.
 */
#include "crash_handler_log.h"

#include "paths.h"
#include "stackwalk/diagnostics.h"
#include "unix_stream.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

std::string& logPath() {
    static std::string path;
    return path;
}

}  // namespace

std::string handlerLogPath(const std::string& reportDirectory) {
    return joinPaths(reportDirectory, "KelCrashHandler.log");
}

void openHandlerLog(const std::string& path) {
    createDirectory(parentPath(path), true);
    logPath() = path;
}

const std::string& handlerLogPath() { return logPath(); }

void writeNotice(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void appendToHandlerLog(std::string_view text) {
    // Opened for each message and appended to: handlers of several crashes
    // at once share the log, and a message is never held back in a buffer
    // when the handler ends.
    qmUNIXStream log;
    if (logPath().empty() || !log.OpenFile(logPath(), "ab") ||
        log.WriteBytes(uint32_t(text.size()), text.data()) == 0) {
        writeNotice(text);
        return;
    }
    log.FlushOut();
}

zrHandlerLogScope::zrHandlerLogScope(std::string_view heading) {
    if (logPath().empty()) return;
    active_ = true;
    appendToHandlerLog(fmt::format("---- {}\n", heading));
    previous_ = setDiagnosticSink([this](std::string_view text) { take(text); });
}

void zrHandlerLogScope::take(std::string_view text) {
    // A line is counted at its first character and the state outlives the call, so "a" followed by
    // "b\n" counts as 1.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (atLineStart_) ++count_;
        atLineStart_ = text[at] == '\n';
    }
    appendToHandlerLog(text);
}

zrHandlerLogScope::~zrHandlerLogScope() {
    if (!active_) return;
    // The sink captures this, so the previous one must be back before the object is gone.
    setDiagnosticSink(std::move(previous_));
    if (count_ > 0)
        writeNotice(fmt::format("KelCrashHandler: {} {} about this crash {} in {}\n", count_,
                                count_ == 1 ? "message" : "messages", count_ == 1 ? "is" : "are", logPath()));
}

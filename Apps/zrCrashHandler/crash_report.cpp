#include "crash_report.h"

#include "paths.h"
#include "stackwalk/diagnostics.h"
#include "stackwalk/stack_walker.h"
#include "system_info.h"

#include <fmt/format.h>

zrCrashTrace& crashTrace() {
    static zrCrashTrace trace;
    return trace;
}

std::string stackCutLine(std::size_t frameCount) { return fmt::format("The stack was cut after {} frames.", frameCount); }

zrCrashTarget crashTargetOf(const zrCrashLinkRecord& record) {
    zrCrashTarget target;
    target.processHandle = record.processHandle;
    target.processId = record.processId;
    target.threadHandle = record.threadHandle;
    target.threadId = record.threadId;
    target.exceptionPointersAddress = record.exceptionPointersAddress;
    return target;
}

std::string crashDumpPath() { return joinPaths(logDirectory(), "crash.dmp"); }

namespace {

// The crashed thread's context as the client saved it, through the two
// addresses of the exception pointers; empty when either read falls short.
std::vector<uint8_t> readCrashedContext(const zrCrashTarget& target, zrCrashReportPlatform& platform) {
    std::vector<uint8_t> context(platform.threadContextBytes());
    uint64_t exceptionPointers[2] = {};
    if (!platform.readClientMemory(target, target.exceptionPointersAddress, exceptionPointers,
                                   sizeof exceptionPointers) ||
        !platform.readClientMemory(target, exceptionPointers[1], context.data(), context.size()))
        return {};
    return context;
}

}  // namespace

zrCrashTrace runCrashReport(const zrCrashTarget& target, zrCrashReportPlatform& platform, const std::string& dumpPath) {
    platform.writeDump(dumpPath, target);
    zrCrashTrace trace;
    std::vector<uint8_t> context = readCrashedContext(target, platform);
    if (context.empty()) {
        writeDiagnostic("Unable to read the crashed thread's context. No stack trace will be available.\n");
        return trace;
    }
    zrStackWalker walker(platform.openStackWalk(target, context), kMaxCrashFrames);
    const zrDiagnosticLimit failures(kMaxLookupFailureMessages);
    auto position = walker.begin();
    for (const auto end = walker.end(); position != end; ++position) trace.frames.push_back(*position);
    trace.cut = position.endedAtMaxDepth();
    return trace;
}

std::string crashReportText(std::string_view product, std::string_view systemInformation,
                            const std::vector<zrStackEntry>& frames, bool stackCut) {
    std::string text = fmt::format("{}\n{}\n\nStack Trace:\n", product, systemInformation);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const zrStackEntry& frame = frames[i];
        text += fmt::format("Level {:02}: ", i);
        if (!frame.module.empty()) text += frame.module + "!";
        text += frame.symbol;
        if (!frame.file.empty()) {
            text += " (File: " + fileName(frame.file);
            if (frame.hasLine) text += fmt::format(":{}", frame.line);
            text += ")";
        }
        if (i + 1 < frames.size()) text += "\n";
    }
    if (stackCut) text += "\n" + stackCutLine(frames.size());
    return text;
}

std::string crashReportText() {
    return crashReportText(productString(), systemInformation(), crashTrace().frames, crashTrace().cut);
}

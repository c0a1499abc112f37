#include "crash_report.h"

#include "paths.h"
#include "stackwalk/diagnostics.h"
#include "stackwalk/stack_walker.h"
#include "system_info.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>

std::vector<zrStackEntry>& crashFrames() {
    static std::vector<zrStackEntry> frames;
    return frames;
}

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
    if (platform.isCurrentProcess(target)) {
        std::memcpy(exceptionPointers, reinterpret_cast<const void*>(target.exceptionPointersAddress),
                    sizeof exceptionPointers);
        std::memcpy(context.data(), reinterpret_cast<const void*>(exceptionPointers[1]), context.size());
        return context;
    }
    if (!platform.readClientMemory(target, target.exceptionPointersAddress, exceptionPointers,
                                   sizeof exceptionPointers) ||
        !platform.readClientMemory(target, exceptionPointers[1], context.data(), context.size()))
        return {};
    return context;
}

}  // namespace

std::vector<zrStackEntry> runCrashReport(const zrCrashTarget& target, zrCrashReportPlatform& platform,
                                         const std::string& dumpPath) {
    platform.writeDump(dumpPath, target);
    std::vector<zrStackEntry> frames;
    std::vector<uint8_t> context = readCrashedContext(target, platform);
    if (context.empty()) {
        writeDiagnostic("Unable to read the crashed thread's context. No stack trace will be available.");
        return frames;
    }
    zrStackWalker walker(platform.openStackWalk(target, context), std::numeric_limits<uint64_t>::max());
    for (auto position = walker.begin(), end = walker.end(); position != end; ++position)
        frames.push_back(*position);
    return frames;
}

std::string crashReportText(std::string_view product, std::string_view systemInformation,
                            const std::vector<zrStackEntry>& frames) {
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
    return text;
}

std::string crashReportText() { return crashReportText(productString(), systemInformation(), crashFrames()); }

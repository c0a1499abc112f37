#pragma once

#include "crash_link_record.h"
#include "stackwalk/stack_entry.h"
#include "stackwalk/stack_walk_target.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A walk lists at most this many frames; a deeper stack is cut, and the
// report and the dialog end with a line that says so. At most this many
// lookup failures of one walk reach standard error, then their count.
constexpr std::size_t kMaxCrashFrames = 1024;
constexpr std::size_t kMaxLookupFailureMessages = 100;

// What one report found: the frames, and whether the stack went on beyond them.
struct zrCrashTrace {
    zrCrashTrace(std::vector<zrStackEntry> walked = {}, bool wasCut = false)
        : frames(std::move(walked)), cut(wasCut) {}
    std::vector<zrStackEntry> frames;
    bool cut = false;
};

// The trace of the last handled crash, its frames innermost first; empty
// unless a crash was handled. The crash dialog and the report text read it.
zrCrashTrace& crashTrace();

// "The stack was cut after N frames."
std::string stackCutLine(std::size_t frameCount);

// The crashed client as the report reaches it through the link record.
struct zrCrashTarget : zrWalkTarget {
    uint64_t exceptionPointersAddress = 0;  // in the client's memory
};
zrCrashTarget crashTargetOf(const zrCrashLinkRecord& record);

// What the report does to the crashed client, by platform.
class zrCrashReportPlatform {
public:
    virtual ~zrCrashReportPlatform() = default;
    // Writes the dump file; a failure is not the user's concern and is not
    // reported to them.
    virtual void writeDump(const std::string& path, const zrCrashTarget& target) = 0;
    // Copies exactly `bytes` bytes of the client's memory; false otherwise.
    virtual bool readClientMemory(const zrCrashTarget& target, uint64_t address, void* buffer,
                                  std::size_t bytes) = 0;
    virtual std::size_t threadContextBytes() = 0;
    virtual std::unique_ptr<zrStackWalkPlatform> openStackWalk(const zrCrashTarget& target,
                                                              std::vector<uint8_t>& context) = 0;
};

// The system's own: the platform's dump writer, memory reads and stack walk.
std::unique_ptr<zrCrashReportPlatform> makeCrashReportPlatform();

// "crash.dmp" in the log directory.
std::string crashDumpPath();

// Writes the dump to dumpPath, copies the crashed thread's context out of the
// client and walks its stack. Returns the frames, innermost first, at most
// kMaxCrashFrames of them; none, after a message on standard error, when the
// context cannot be read. The context is read through the platform's reads
// even when the record names this very process, so that no address a record
// gives is ever used as a pointer here.
zrCrashTrace runCrashReport(const zrCrashTarget& target, zrCrashReportPlatform& platform, const std::string& dumpPath);

// The product string, the system information and the stack trace as one
// text; a cut stack ends with stackCutLine.
std::string crashReportText(std::string_view product, std::string_view systemInformation,
                            const std::vector<zrStackEntry>& frames, bool stackCut = false);
// The same for this system and the frames of the last crash.
std::string crashReportText();

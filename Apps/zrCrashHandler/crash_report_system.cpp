/*
 * Binds the report's platform interface to the running system: each override hands its arguments
 * on to a free function that does the work, and no state is kept between calls.
 */
#include "crash_dump.h"
#include "crash_report.h"
#include "stackwalk/process_memory.h"

namespace {

class SystemCrashReportPlatform final : public zrCrashReportPlatform {
public:
    void writeDump(const std::string& path, const zrCrashTarget& target) override { writeCrashDump(path, target); }
    bool readClientMemory(const zrCrashTarget& target, uint64_t address, void* buffer, std::size_t bytes) override {
        return readProcessMemory(target, address, buffer, bytes);
    }
    // The leading "::" is needed: the plain name would find this method itself and recurse without
    // end.
    std::size_t threadContextBytes() override { return ::threadContextBytes(); }
    std::unique_ptr<zrStackWalkPlatform> openStackWalk(const zrCrashTarget& target,
                                                      std::vector<uint8_t>& context) override {
        return openStackWalkPlatform(target, context);
    }
};

}  // namespace

std::unique_ptr<zrCrashReportPlatform> makeCrashReportPlatform() {
    return std::make_unique<SystemCrashReportPlatform>();
}

// Read through the crashed thread's own /proc entry: the process's entry
// holds nothing once its main thread has ended.

#include "crash_client_info.h"

#include "paths.h"

#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>

namespace {

std::string readProcFile(uint32_t threadId, const char* name) {
    std::ifstream in(fmt::format("/proc/{}/{}", threadId, name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string clientProgramName(const zrCrashTarget& target) {
    const std::string commandLine = readProcFile(target.threadId, "cmdline");
    std::string name = fileName(commandLine.substr(0, commandLine.find('\0')));
    if (name.empty()) {
        // A program that rewrote its command line still has its name.
        name = readProcFile(target.processId, "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
    }
    return name;
}

std::optional<uint64_t> clientUptimeMs(const zrCrashTarget& target) {
    // Field 22 of stat, after the command name in parentheses, is the start
    // in clock ticks since boot.
    const std::string stat = readProcFile(target.threadId, "stat");
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    for (int index = 3; index < 22 && fields >> field;) ++index;
    unsigned long long startTicks = 0;
    timespec now{};
    if (!(fields >> startTicks) || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return std::nullopt;
    const uint64_t startedMs = startTicks * 1000 / uint64_t(ticksPerSecond);
    const uint64_t nowMs = uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1'000'000;
    return nowMs > startedMs ? nowMs - startedMs : 0;
}

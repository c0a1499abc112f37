/*
 * Answers the platform layer's questions on Linux from uname, sysinfo and the os-release file. The
 * version record is kept under a mutex after the first success, while the system name and memory
 * size are read anew on each call.
 */
#include "system_info.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace {
std::mutex versionMutex;
zrOSVersion keptVersion;
bool versionKnown = false;

std::string readWholeFile(const char* path) {
    // A file that cannot be opened gives an empty text, which makes the caller try the second
    // path.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

// The kernel's release numbers stand in for the version record: "6.1.0-18"
// gives major 6, minor 1 and build 0.
zrOSVersion platformVersion() {
    std::lock_guard lock(versionMutex);
    if (!versionKnown) {
        utsname names;
        if (uname(&names) == 0) {
            unsigned major = 0, minor = 0, patch = 0;
            // Numbers the release does not have stay 0: "6.5" gives build 0.
            std::sscanf(names.release, "%u.%u.%u", &major, &minor, &patch);
            keptVersion.major = major;
            keptVersion.minor = minor;
            keptVersion.build = patch;
            // Set only on success, so a failed uname is tried again on the next call.
            versionKnown = true;
        }
    }
    return keptVersion;
}

std::string operatingSystemName() {
    std::string osRelease = readWholeFile("/etc/os-release");
    if (osRelease.empty())
        osRelease = readWholeFile("/usr/lib/os-release");
    utsname names;
    if (uname(&names) != 0)
        return linuxOSName(osRelease, "", "");
    return linuxOSName(osRelease, names.sysname, names.release);
}

uint64_t installedMemoryKiB() {
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes. Widening it first keeps the product from
    // overflowing where long has 32 bits.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit / 1024;
}

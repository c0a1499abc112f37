/*
 * Builds the texts that describe the product, the operating system, the processor and the memory.
 * The naming functions work only on what they are given (a version record, os-release text, a
 * cpuid function), so made-up input can drive them. systemInformation joins their results with
 * what the platform layer reports.
 */
#include "system_info.h"

#include <fmt/format.h>

#include <cpuid.h>

#ifndef ZR_SOURCE_REVISION
// Used when the build defines no revision; it has the seven hexadecimal digits that a real short
// one has.
#define ZR_SOURCE_REVISION "0000000"
#endif

namespace {
constexpr const char* kProductCoreName = "KelLive";
constexpr int kBranchNumber = 1;
constexpr int kBuildNumber = 918;

struct ReleaseName {
    uint32_t major;
    uint32_t minor;
    const char* workstation;
    const char* server;  // null: the generic name
};

// Each name ends in a space, as do the editions below, so that the parts can be joined without
// separators before "(Build N)". Workstation and server share version numbers, hence the two
// columns.
constexpr ReleaseName kReleaseNames[] = {
    {5, 0, "2000 ", "2000 "},
    {5, 1, "XP ", "XP "},
    {5, 2, "XP (64-bit) ", "2003 "},
    {6, 0, "Vista ", "Server 2008 "},
    {6, 1, "7 ", "Server 2008 R2 "},
    {6, 2, "8 ", "Server 2012 "},
    {6, 3, "8.1 ", "Server 2012 R2 "},
};

struct ServerBuildName {
    uint32_t build;
    const char* name;
};

// Builds must match exactly here. A server build not listed, such as 19041, gets the generic "NT
// 10.0 ".
constexpr ServerBuildName kWindows10ServerNames[] = {
    {14393, "Server 2016 "},
    {17763, "Server 2019 "},
    {20348, "Server 2022 "},
};

struct EditionName {
    uint16_t suiteBit;
    const char* name;
};

// The order decides, since only the first matching bit is named: a mask of 0x400 | 0x80 gives "Web
// Edition " alone.
constexpr EditionName kEditionNames[] = {
    {0x400, "Web Edition "},        {0x4000, "Compute Cluster Edition "}, {0x80, "Datacenter Edition "},
    {0x2, "Enterprise Edition "},   {0x40, "Embedded "},                  {0x200, "Home Edition "},
};

// Version 6.4 gives "NT 6.4 " when platform bit 0x2 is set and "6.4 " when it is not.
std::string genericReleaseName(const zrOSVersion& version) {
    return fmt::format("{}{}.{} ", (version.platformId & 0x2) ? "NT " : "", version.major, version.minor);
}

std::string releaseName(const zrOSVersion& version, bool server) {
    for (const auto& release : kReleaseNames)
        if (release.major == version.major && release.minor == version.minor)
            return server ? release.server : release.workstation;
    if (version.major == 10 && version.minor == 0) {
        // Windows 11 still reports version 10.0, so only the build number, from 22000 up, tells it
        // from Windows 10.
        if (version.build >= 22000)
            return server ? genericReleaseName(version) : "11 ";
        if (!server)
            return "10 ";
        for (const auto& named : kWindows10ServerNames)
            if (named.build == version.build)
                return named.name;
    }
    return genericReleaseName(version);
}

// The value of KEY= in an os-release text, without its quotes.
std::string osReleaseValue(std::string_view text, std::string_view key) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // The line must be longer than the key, which keeps the index of '=' in range. Matching
        // from the line's start stops NAME from finding "PRETTY_NAME=".
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
            std::string_view value = line.substr(key.size() + 1);
            // At least two characters are needed, or a lone quote would count as both the opening
            // and the closing one and the length would wrap below zero.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        // For a last line without a line feed this is one past the text's size, which ends the
        // loop.
        start = end + 1;
    }
    return {};
}
}  // namespace

const std::string& productString() {
    // Built on the first call and kept, so the returned reference stays valid and is the same each
    // time.
    static const std::string product = fmt::format("{}.{}.{} - {} - External.Release", kProductCoreName,
                                                   kBranchNumber, kBuildNumber, ZR_SOURCE_REVISION);
    return product;
}

std::string osNameFromVersion(const zrOSVersion& version, std::optional<bool> isServer) {
    // The caller's answer wins over the record: product type 3 with false gives "8.1 " and not
    // "Server 2012 R2 ".
    const bool server = isServer.value_or(version.productType == 3);
    std::string name = "Windows ";
    name += releaseName(version, server);
    for (const auto& edition : kEditionNames) {
        if (version.suiteMask & edition.suiteBit) {
            name += edition.name;
            break;
        }
    }
    if (version.productType == 1)
        name += "Professional ";
    if (!version.servicePack.empty())
        name += version.servicePack + " ";
    name += fmt::format("(Build {})", version.build);
    return name;
}

std::string wineOSName(std::string_view name, std::string_view hostName, std::string_view hostRelease,
                       std::string_view wineVersion) {
    return fmt::format("{} [Emulated on {} ({}) by WINE {}]", name, hostName, hostRelease, wineVersion);
}

std::string linuxOSName(std::string_view osRelease, std::string_view kernelName, std::string_view kernelRelease) {
    std::string name = osReleaseValue(osRelease, "PRETTY_NAME");
    // An empty PRETTY_NAME is treated like a missing one.
    if (name.empty())
        name = osReleaseValue(osRelease, "NAME");
    if (name.empty())
        name = "Linux";
    if (!kernelName.empty())
        name += fmt::format(" ({}{}{})", kernelName, kernelRelease.empty() ? "" : " ", kernelRelease);
    return name;
}

std::string processorNameFromCpuid(const CpuidFunction& cpuid) {
    // Leaf 0x80000000 returns the highest extended leaf in eax. A processor without the brand
    // leaves reports a lower number, the loop does not run and the result is "Unknown".
    const uint32_t highest = cpuid(0x80000000u)[0];
    std::string brand;
    for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u && leaf <= highest; ++leaf) {
        // Registers hold the text lowest byte first: 0x20555043 yields "CPU ".
        for (uint32_t reg : cpuid(leaf))
            for (int i = 0; i < 4; ++i)
                brand += static_cast<char>((reg >> (8 * i)) & 0xFF);
    }
    // Without a zero byte, find returns npos and all 48 characters are kept.
    brand = brand.substr(0, brand.find('\0'));
    return brand.empty() ? "Unknown" : brand;
}

CpuidLeaf executeCpuid(uint32_t leaf) {
    CpuidLeaf registers = {};
    __cpuid(leaf, registers[0], registers[1], registers[2], registers[3]);
    return registers;
}

std::string processorName() { return processorNameFromCpuid(executeCpuid); }

uint64_t installedMemoryMiB() { return installedMemoryKiB() / 1024; }

std::string systemInformation() {
    return fmt::format("OS: {}\nCPU: {}\nRAM: {} MiB", operatingSystemName(), processorName(), installedMemoryMiB());
}

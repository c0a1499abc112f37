#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The fields of the platform's extended version record that the name uses.
struct zrOSVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0;
    std::string servicePack;  // UTF-8
    uint16_t suiteMask = 0;
    uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
};

// "KelLive.1.918 - <revision> - External.Release"; the revision is fixed by the build.
const std::string& productString();

// "Windows 11 Professional (Build 22631)" and the like. Without an answer to
// isServer, product type 3 counts as a server.
std::string osNameFromVersion(const zrOSVersion& version, std::optional<bool> isServer = std::nullopt);

// The name of a Windows system running under WINE, with the host it runs on.
std::string wineOSName(std::string_view name, std::string_view hostName, std::string_view hostRelease,
                       std::string_view wineVersion);

// A Linux system's name: PRETTY_NAME of os-release (else NAME, else "Linux"),
// then the kernel's name and release in parentheses when known.
std::string linuxOSName(std::string_view osRelease, std::string_view kernelName, std::string_view kernelRelease);

// The four registers (eax, ebx, ecx, edx) of one cpuid leaf.
using CpuidLeaf = std::array<uint32_t, 4>;
using CpuidFunction = std::function<CpuidLeaf(uint32_t leaf)>;

// The brand text of extended leaves 0x80000002 to 0x80000004, up to its
// first zero byte; "Unknown" when there is none.
std::string processorNameFromCpuid(const CpuidFunction& cpuid);
CpuidLeaf executeCpuid(uint32_t leaf);

std::string processorName();
uint64_t installedMemoryMiB();

// "OS: ...\nCPU: ...\nRAM: N MiB" (no line feed after the last line).
std::string systemInformation();

// Platform layer.
// The version record, read once and kept; zeroed while the system cannot give it.
zrOSVersion platformVersion();
std::string operatingSystemName();
uint64_t installedMemoryKiB();  // 0 when the system cannot tell

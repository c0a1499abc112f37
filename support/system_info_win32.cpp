/*
 * Reads the Windows version, a printable system name and the installed memory. The version comes
 * from ntdll and is kept under a mutex after the first successful read; the name is built from it,
 * with host and Wine details added when ntdll exports both Wine functions.
 */
#include "system_info.h"

#include "utf.h"

#include <mutex>
#include <windows.h>

namespace {
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
using WineGetVersionFunction = const char*(CDECL*)();
using WineGetHostVersionFunction = void(CDECL*)(const char** sysname, const char** release);

std::mutex versionMutex;
zrOSVersion keptVersion;
bool versionKnown = false;

// Leaves the record untouched and returns false if ntdll or its function can't be had.
bool readVersion(zrOSVersion& version) {
    HMODULE ntdll = LoadLibraryW(L"ntdll.dll");
    if (ntdll == nullptr)
        return false;
    bool read = false;
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(GetProcAddress(ntdll, "RtlGetVersion"));
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    // An NTSTATUS of zero or more means success.
    if (rtlGetVersion != nullptr && rtlGetVersion(&info) >= 0) {
        version.major = info.dwMajorVersion;
        version.minor = info.dwMinorVersion;
        version.build = info.dwBuildNumber;
        version.platformId = info.dwPlatformId;
        version.servicePack = utf16ToUtf8(reinterpret_cast<const char16_t*>(info.szCSDVersion));
        version.suiteMask = info.wSuiteMask;
        version.productType = info.wProductType;
        read = true;
    }
    FreeLibrary(ntdll);
    return read;
}
}  // namespace

zrOSVersion platformVersion() {
    std::lock_guard lock(versionMutex);
    // A failed read leaves the flag false, so the next call tries again; this caller gets the
    // record unfilled.
    if (!versionKnown)
        versionKnown = readVersion(keptVersion);
    return keptVersion;
}

std::string operatingSystemName() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll");
    auto wineGetVersion =
        ntdll ? reinterpret_cast<WineGetVersionFunction>(GetProcAddress(ntdll, "wine_get_version")) : nullptr;
    auto wineGetHostVersion =
        ntdll ? reinterpret_cast<WineGetHostVersionFunction>(GetProcAddress(ntdll, "wine_get_host_version")) : nullptr;
    if (wineGetVersion == nullptr || wineGetHostVersion == nullptr)
        return osNameFromVersion(platformVersion());
    // Wine overwrites these pointers, possibly with null, hence the second check when the name is
    // put together.
    const char* hostName = "";
    const char* hostRelease = "";
    wineGetHostVersion(&hostName, &hostRelease);
    const char* wineVersion = wineGetVersion();
    return wineOSName(osNameFromVersion(platformVersion(), false), hostName ? hostName : "",
                      hostRelease ? hostRelease : "", wineVersion ? wineVersion : "");
}

uint64_t installedMemoryKiB() {
    ULONGLONG kib = 0;
    // Zero stands for a failed query.
    if (!GetPhysicallyInstalledSystemMemory(&kib))
        return 0;
    return kib;
}

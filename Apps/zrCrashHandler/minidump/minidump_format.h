#pragma once

// The records of the minidump file format (little-endian, packed), as far as
// the crash dump uses them.

#include <cstddef>
#include <cstdint>

namespace minidump {

constexpr uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr uint32_t kVersion = 0xA793;
constexpr uint64_t kTypeNormal = 0;          // MiniDumpNormal

enum StreamType : uint32_t {
    kThreadListStream = 3,
    kModuleListStream = 4,
    kMemoryListStream = 5,
    kExceptionStream = 6,
    kSystemInfoStream = 7,
    kMiscInfoStream = 15,
    kLinuxMapsStream = 0x47670009,  // the text of /proc/PID/maps
};

constexpr uint16_t kProcessorArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
// A code-view record that holds an ELF build id: this signature, then the id's bytes.
constexpr uint32_t kCodeViewElfBuildId = 0x4270454C;  // "BpEL"

#pragma pack(push, 1)

struct LocationDescriptor {
    uint32_t dataSize;
    uint32_t rva;
};

struct Header {
    uint32_t signature;
    uint32_t version;
    uint32_t numberOfStreams;
    uint32_t streamDirectoryRva;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint64_t flags;
};

struct Directory {
    uint32_t streamType;
    LocationDescriptor location;
};

struct MemoryDescriptor {
    uint64_t startOfMemoryRange;
    LocationDescriptor memory;
};

struct Thread {
    uint32_t threadId;
    uint32_t suspendCount;
    uint32_t priorityClass;
    uint32_t priority;
    uint64_t teb;
    MemoryDescriptor stack;
    LocationDescriptor threadContext;
};

struct FixedFileInfo {
    uint32_t signature, strucVersion, fileVersionMs, fileVersionLs, productVersionMs, productVersionLs;
    uint32_t fileFlagsMask, fileFlags, fileOs, fileType, fileSubtype, fileDateMs, fileDateLs;
};

struct Module {
    uint64_t baseOfImage;
    uint32_t sizeOfImage;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint32_t moduleNameRva;
    FixedFileInfo versionInfo;
    LocationDescriptor cvRecord;
    LocationDescriptor miscRecord;
    uint64_t reserved0;
    uint64_t reserved1;
};

struct Exception {
    uint32_t exceptionCode;
    uint32_t exceptionFlags;
    uint64_t exceptionRecord;
    uint64_t exceptionAddress;
    uint32_t numberParameters;
    uint32_t unusedAlignment;
    uint64_t exceptionInformation[15];
};

struct ExceptionStream {
    uint32_t threadId;
    uint32_t alignment;
    Exception exceptionRecord;
    LocationDescriptor threadContext;
};

struct SystemInfo {
    uint16_t processorArchitecture;
    uint16_t processorLevel;
    uint16_t processorRevision;
    uint8_t numberOfProcessors;
    uint8_t productType;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    uint32_t csdVersionRva;
    uint16_t suiteMask;
    uint16_t reserved2;
    uint32_t vendorId[3];
    uint32_t versionInformation;
    uint32_t featureInformation;
    uint32_t amdExtendedCpuFeatures;
};

constexpr uint32_t kMiscInfoProcessId = 0x1;

struct MiscInfo {
    uint32_t sizeOfInfo;
    uint32_t flags1;
    uint32_t processId;
    uint32_t processCreateTime;
    uint32_t processUserTime;
    uint32_t processKernelTime;
};

#pragma pack(pop)

static_assert(sizeof(Header) == 32);
static_assert(sizeof(Directory) == 12);
static_assert(sizeof(MemoryDescriptor) == 16);
static_assert(sizeof(Thread) == 48);
static_assert(sizeof(Module) == 108);
static_assert(sizeof(Exception) == 152);
static_assert(sizeof(ExceptionStream) == 168);
static_assert(sizeof(SystemInfo) == 56);
static_assert(sizeof(MiscInfo) == 24);

// The x64 thread context record: 1232 bytes.
constexpr std::size_t kAmd64ContextBytes = 1232;
constexpr uint32_t kAmd64ContextFull = 0x0010000F;  // AMD64 | control | integer | segments | floating point
namespace amd64 {
constexpr std::size_t kContextFlags = 48;
constexpr std::size_t kMxCsr = 52;
constexpr std::size_t kSegCs = 56;  // then ds, es, fs, gs, ss, 2 bytes each
constexpr std::size_t kEFlags = 68;
constexpr std::size_t kRax = 120;   // then rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 to r15, rip, 8 bytes each
constexpr std::size_t kFloatSave = 256;  // the 512-byte FXSAVE area
}  // namespace amd64

}  // namespace minidump

#pragma once

#include "minidump/minidump_format.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a dump of a crashed process holds, gathered by the platform.
struct zrDumpMemory {
    uint64_t start = 0;
    std::vector<uint8_t> bytes;
};

struct zrDumpThread {
    uint32_t id = 0;
    std::vector<uint8_t> context;  // an x64 context record, kAmd64ContextBytes long
    zrDumpMemory stack;
};

struct zrDumpModule {
    uint64_t base = 0;
    uint32_t size = 0;
    std::string path;              // UTF-8
    std::vector<uint8_t> buildId;  // empty when the module has none
};

struct zrDumpException {
    uint32_t threadId = 0;
    uint32_t code = 0;   // the signal number
    uint32_t flags = 0;  // the signal's code
    uint64_t address = 0;
};

struct zrDumpSystem {
    uint16_t processorLevel = 0;
    uint16_t processorRevision = 0;
    uint8_t processorCount = 0;
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = minidump::kPlatformLinux;
    std::string osName;
    uint32_t vendorId[3] = {};
    uint32_t versionInformation = 0;
    uint32_t featureInformation = 0;
    uint32_t amdExtendedCpuFeatures = 0;
};

struct zrDumpContent {
    uint32_t processId = 0;
    zrDumpSystem system;
    std::vector<zrDumpThread> threads;
    std::vector<zrDumpModule> modules;
    std::optional<zrDumpException> exception;
    std::string memoryMap;  // the process's map text; empty to leave the stream out
};

// The file as it is built: blocks appended at 8-byte aligned offsets (RVAs),
// and what later streams refer to in earlier ones.
class MinidumpBuffer {
public:
    uint32_t size() const { return uint32_t(bytes_.size()); }
    minidump::LocationDescriptor append(const void* data, std::size_t bytes);
    template <typename Record>
    minidump::LocationDescriptor appendRecord(const Record& record) { return append(&record, sizeof record); }
    // A string as the format stores it: its byte length, UTF-16 units, a zero unit.
    uint32_t appendString(const std::string& utf8);
    // A count of 32 bits, then the records.
    template <typename Record>
    minidump::LocationDescriptor appendList(const std::vector<Record>& records);
    template <typename Record>
    void patch(uint32_t rva, const Record& record) { patchBytes(rva, &record, sizeof record); }
    void patchBytes(uint32_t rva, const void* data, std::size_t bytes);
    std::vector<uint8_t> take() { return std::move(bytes_); }

    // Written by the thread list, read by the memory list and the exception.
    std::map<uint32_t, minidump::LocationDescriptor> threadContexts;
    std::vector<minidump::MemoryDescriptor> memoryRanges;

private:
    std::vector<uint8_t> bytes_;
};

template <typename Record>
minidump::LocationDescriptor MinidumpBuffer::appendList(const std::vector<Record>& records) {
    const auto count = uint32_t(records.size());
    std::vector<uint8_t> list(4 + sizeof(Record) * records.size());
    std::memcpy(list.data(), &count, 4);
    if (!records.empty()) std::memcpy(list.data() + 4, records.data(), sizeof(Record) * records.size());
    return append(list.data(), list.size());
}

// One stream of the file; it writes itself and returns where it lies.
class MinidumpStream {
public:
    virtual ~MinidumpStream() = default;
    virtual uint32_t type() const = 0;
    virtual minidump::LocationDescriptor write(MinidumpBuffer& out) const = 0;
};

// The file for the content: the system information, the process id, the
// threads with their contexts and stacks, the modules, the memory list of the
// stacks, the exception and the process's map.
std::vector<uint8_t> writeMinidump(const zrDumpContent& content);

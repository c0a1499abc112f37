#pragma once

#include "minidump/minidump_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A minidump read back, stream by stream, for tests and tools. Every offset
// and size is checked against the file.
struct zrMinidumpFile {
    struct Thread {
        minidump::Thread record;
        std::vector<uint8_t> context;
        std::vector<uint8_t> stack;
    };
    struct Module {
        minidump::Module record;
        std::string name;
        std::vector<uint8_t> codeView;
    };

    minidump::Header header{};
    std::vector<minidump::Directory> directory;
    std::optional<minidump::SystemInfo> system;
    std::string osName;
    std::optional<minidump::MiscInfo> misc;
    std::vector<Thread> threads;
    std::vector<Module> modules;
    std::vector<minidump::MemoryDescriptor> memory;
    std::optional<minidump::ExceptionStream> exception;
    std::vector<uint8_t> exceptionContext;
    std::string memoryMap;

    const Thread* thread(uint32_t id) const;
};

// Throws std::runtime_error for a file that is not a well-formed minidump.
zrMinidumpFile readMinidump(const std::vector<uint8_t>& bytes);

#pragma once

#include "stackwalk/stack_walker.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The thread to walk and its process, as the crash link names them. On
// Windows the handles are the client's process and thread handles; on Linux
// the process handle is a pidfd and the thread handle the thread's id.
struct zrWalkTarget {
    uint64_t processHandle = 0;
    uint32_t processId = 0;
    uint64_t threadHandle = 0;
    uint32_t threadId = 0;
};

// The size of the platform's thread context record: the x64 CONTEXT on
// Windows, the signal's ucontext_t on Linux.
std::size_t threadContextBytes();

// Opens the symbol handler for the target's process and the walk step over
// the thread context, which lies in the caller's memory and which the walk
// updates in place. The context must outlive the platform.
std::unique_ptr<zrStackWalkPlatform> openStackWalkPlatform(const zrWalkTarget& target,
                                                           std::vector<uint8_t>& context);

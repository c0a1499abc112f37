#pragma once

#include <cstddef>
#include <cstdint>

// The 48-byte record at the start of the shared-memory section that the game
// client creates for its crash handler. Its layout is fixed: a client built
// elsewhere fills it. Handles are values usable in the handler's process as
// they stand (on Linux: a pidfd of the client, and the crashed thread's id).
struct zrCrashLinkRecord {
    uint32_t reserved;                  // client; not read
    uint8_t crashed;                    // client: non-zero when it signals because it crashed
    uint8_t handlerReady;               // handler: 1 while it waits for the client
    uint8_t padding0[2];
    uint64_t processHandle;             // client
    uint32_t processId;                 // client
    uint8_t padding1[4];
    uint64_t threadHandle;              // client: the crashed thread
    uint32_t threadId;                  // client: the crashed thread
    uint8_t padding2[4];
    uint64_t exceptionPointersAddress;  // client: in the client's memory, two addresses: exception record, context
};

static_assert(sizeof(zrCrashLinkRecord) == 48);
static_assert(offsetof(zrCrashLinkRecord, crashed) == 4);
static_assert(offsetof(zrCrashLinkRecord, handlerReady) == 5);
static_assert(offsetof(zrCrashLinkRecord, processHandle) == 8);
static_assert(offsetof(zrCrashLinkRecord, processId) == 16);
static_assert(offsetof(zrCrashLinkRecord, threadHandle) == 24);
static_assert(offsetof(zrCrashLinkRecord, threadId) == 32);
static_assert(offsetof(zrCrashLinkRecord, exceptionPointersAddress) == 40);

#pragma once

#include <cstdint>

// The operating system's identifier of the calling thread (GetCurrentThreadId, gettid).
uint32_t currentThreadId();

/*
 * Returns the kernel's thread ID, cast from the signed pid_t.
 */
#include "thread_id.h"

#include <unistd.h>

uint32_t currentThreadId() { return static_cast<uint32_t>(gettid()); }

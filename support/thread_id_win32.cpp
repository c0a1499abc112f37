/*
 * Returns the Win32 thread identifier, which is already 32 bits wide.
 */
#include "thread_id.h"

#include <windows.h>

uint32_t currentThreadId() { return GetCurrentThreadId(); }

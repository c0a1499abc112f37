#include "window/freed_memory.h"

#include <windows.h>

void returnFreedMemory() { HeapCompact(GetProcessHeap(), 0); }

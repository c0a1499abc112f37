#include "thread_caching_heap.h"

// glibc's malloc already gives threads arenas of their own.
void useThreadCachingHeap() {}

bool isThreadCachingHeapBlock(const void*) { return false; }

std::vector<std::string> modulesBesideThreadCachingHeap() { return {}; }

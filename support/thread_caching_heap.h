#pragma once

#include <string>
#include <vector>

// Gives the calling program's C allocator (malloc, free, realloc, calloc and
// their kin, in every module that shares blocks with others) a heap whose
// threads do not wait for each other. Call it first thing in main, before any
// thread starts; calling it again does nothing.
//
// On Windows, the run-time these programs use (msvcrt.dll) takes every call to
// a process heap that serialises its threads on one lock; under Wine that lock
// is a kernel wait per contended call, and a viewer that decodes on several
// threads while its GUI thread builds and frees text spends most of its time
// there. Small blocks come from SmallBlockHeap instead, whose threads keep
// caches of their own; the rest still go to msvcrt. Elsewhere the C library's
// allocator already keeps per-thread arenas: nothing to do.
void useThreadCachingHeap();

// Whether the block at this address is one of the thread-caching heap's:
// always false where the heap is not in use.
bool isThreadCachingHeapBlock(const void* address);

// The file names of the loaded modules that still call msvcrt's own malloc or
// free: empty once the heap serves every module (and where it is not used).
std::vector<std::string> modulesBesideThreadCachingHeap();

/*
 * Reads another process through its handle, which needs PROCESS_VM_READ access; a short copy
 * counts as failure.
 */
#include "stackwalk/process_memory.h"

#include <windows.h>

bool readProcessMemory(const zrWalkTarget& target, uint64_t address, void* buffer, std::size_t bytes) {
    SIZE_T read = 0;
    return ReadProcessMemory(reinterpret_cast<HANDLE>(target.processHandle), reinterpret_cast<const void*>(address),
                             buffer, bytes, &read) &&
           read == bytes;
}

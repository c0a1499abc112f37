#include "stackwalk/process_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

bool readProcessMemory(const zrWalkTarget& target, uint64_t address, void* buffer, std::size_t bytes) {
    auto* out = static_cast<char*>(buffer);
    while (bytes > 0) {
        iovec local{out, bytes};
        iovec remote{reinterpret_cast<void*>(address), bytes};
        const ssize_t got = process_vm_readv(static_cast<pid_t>(target.processId), &local, 1, &remote, 1, 0);
        if (got < 0 && errno == EINTR) continue;
        // A read that crosses into an unmapped page stops there.
        if (got <= 0) return false;
        out += got;
        address += static_cast<uint64_t>(got);
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}


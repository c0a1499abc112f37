#include "stackwalk/process_memory.h"
#include "stackwalk/process_task_posix.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

uint32_t clientTaskId(const zrWalkTarget& target) {
    // A record could name a thread of some other process; only one listed
    // among the client's own tasks is taken.
    struct stat status;
    const std::string task = "/proc/" + std::to_string(target.processId) + "/task/" + std::to_string(target.threadId);
    if (target.threadId != 0 && stat(task.c_str(), &status) == 0) return target.threadId;
    return target.processId;
}

bool readProcessMemory(const zrWalkTarget& target, uint64_t address, void* buffer, std::size_t bytes) {
    // Asked once per target: the walk reads word by word.
    static zrWalkTarget cachedTarget{};
    static uint32_t cachedTask = 0;
    if (cachedTask == 0 || cachedTarget.processId != target.processId || cachedTarget.threadId != target.threadId) {
        cachedTarget = target;
        cachedTask = clientTaskId(target);
    }
    auto* out = static_cast<char*>(buffer);
    while (bytes > 0) {
        iovec local{out, bytes};
        iovec remote{reinterpret_cast<void*>(address), bytes};
        const ssize_t got = process_vm_readv(static_cast<pid_t>(cachedTask), &local, 1, &remote, 1, 0);
        if (got < 0 && errno == EINTR) continue;
        // A read that crosses into an unmapped page stops there.
        if (got <= 0) return false;
        out += got;
        address += static_cast<uint64_t>(got);
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

// The link on Linux: POSIX shared memory "/N" holds the record, POSIX
// semaphores "/N-CrashNotify" and "/N-CrashHandled" carry the hand-shake, and
// the record's process handle is a pidfd of the client that the client left
// open across the exec of the handler.

#include "crash_link.h"

#include "exceptions.h"
#include "semaphore_wait_posix.h"
#include "stackwalk/diagnostics.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace {

constexpr int kWaitSliceMs = 100;

std::string objectName(std::string_view name) { return "/" + std::string(name); }

std::string reason() { return std::strerror(errno); }

sem_t* openOrCreateSemaphore(const std::string& name) {
    sem_t* semaphore = sem_open(objectName(name).c_str(), O_CREAT, 0600, 0);
    if (semaphore == SEM_FAILED) {
        writeDiagnostic(fmt::format("Cannot open or create the semaphore {}: {}\n", name, reason()));
        return nullptr;
    }
    return semaphore;
}

// The pid that a pidfd of this process refers to: 0 when the descriptor is
// not a pidfd, -1 when its process has ended.
long pidOfDescriptor(uint64_t descriptor) {
    if (descriptor > INT32_MAX) return 0;
    std::ifstream info(fmt::format("/proc/self/fdinfo/{}", descriptor));
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("Pid:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
    return 0;
}

}  // namespace

zrLinkNameRules nativeLinkNameRules() { return zrLinkNameRules::Posix; }

struct zrCrashLink::Impl {
    std::string name;
    sem_t* notify = nullptr;
    sem_t* handled = nullptr;
    void* view = MAP_FAILED;
    int section = -1;

    ~Impl() {
        if (view != MAP_FAILED) munmap(view, sizeof(zrCrashLinkRecord));
        if (section >= 0) close(section);
        if (notify != nullptr) sem_close(notify);
        if (handled != nullptr) sem_close(handled);
        // Named objects outlive both processes unless someone removes them;
        // the client may already have.
        shm_unlink(objectName(name).c_str());
        sem_unlink(objectName(notifySemaphoreName(name)).c_str());
        sem_unlink(objectName(handledSemaphoreName(name)).c_str());
    }

    // Whether the client behind the record has ended; an unusable process
    // handle counts as ended, since nothing can be waited on.
    bool clientEnded(const zrCrashLinkRecord& record) const {
        const long pid = pidOfDescriptor(record.processHandle);
        if (pid != static_cast<long>(record.processId) || pid <= 0) return true;
        pollfd process{static_cast<int>(record.processHandle), POLLIN, 0};
        return poll(&process, 1, 0) != 0;
    }
};

zrCrashLink::zrCrashLink(const std::string& linkName) : impl_(std::make_unique<Impl>()) {
    impl_->name = linkName;
    impl_->notify = openOrCreateSemaphore(notifySemaphoreName(linkName));
    if (impl_->notify == nullptr) throw qmOSException();
    impl_->handled = openOrCreateSemaphore(handledSemaphoreName(linkName));
    if (impl_->handled == nullptr) throw qmOSException();
}

zrCrashLink::~zrCrashLink() = default;

zrCrashLinkRecord* zrCrashLink::mapRecord() {
    const std::string section = objectName(impl_->name);
    impl_->section = shm_open(section.c_str(), O_RDWR | O_CLOEXEC, 0);
    struct stat status;
    if (impl_->section >= 0 && fstat(impl_->section, &status) == 0 &&
        status.st_size < static_cast<off_t>(sizeof(zrCrashLinkRecord))) {
        writeDiagnostic(fmt::format("The crash link section {} is smaller than its record\n", section));
        return nullptr;
    }
    if (impl_->section >= 0)
        impl_->view = mmap(nullptr, sizeof(zrCrashLinkRecord), PROT_READ | PROT_WRITE, MAP_SHARED, impl_->section, 0);
    if (impl_->section < 0 || impl_->view == MAP_FAILED) {
        writeDiagnostic(fmt::format("Cannot open the crash link section {}: {}\n", section, reason()));
        return nullptr;
    }
    return static_cast<zrCrashLinkRecord*>(impl_->view);
}

void zrCrashLink::waitForClient() {
    const auto* record = static_cast<const zrCrashLinkRecord*>(impl_->view);
    // A semaphore cannot be polled beside the pidfd, so the wait looks at the
    // client between slices of waiting on the semaphore.
    for (;;) {
        if (impl_->clientEnded(*record)) return;
        if (waitOnSemaphoreSlice(impl_->notify, kWaitSliceMs) == 0) return;
        if (errno != ETIMEDOUT && errno != EINTR) return;
    }
}

std::string zrCrashLink::refusal(const zrCrashLinkRecord& record) {
    if (record.processId == static_cast<uint32_t>(getpid()))
        return fmt::format("The crash link record names the crash handler's own process {}; nothing is reported\n",
                           record.processId);
    const long pid = pidOfDescriptor(record.processHandle);
    if (pid == -1) return fmt::format("The crashed client {} has ended; nothing is reported\n", record.processId);
    if (pid <= 0 || pid != static_cast<long>(record.processId))
        return fmt::format("The crash link record's process handle {} is not a pidfd of process {}; nothing is "
                           "reported\n",
                           record.processHandle, record.processId);
    return {};
}

void zrCrashLink::releaseHandled() { sem_post(impl_->handled); }

// The client's side of the Linux crash link. Everything here may run inside
// a program that knows nothing of it (preloaded by zrCrashRun), so it keeps
// to the C library: no C++ run time, no exceptions, no allocation after the
// install, and only async-signal-safe calls in the signal handler.

#include "client/crash_client.h"

#include "crash_link_record.h"
#include "semaphore_wait_posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

constexpr char kHandlerVariable[] = "ZR_CRASH_HANDLER";
constexpr char kLinkVariable[] = "ZR_CRASH_LINK";
constexpr char kPreloadVariable[] = "LD_PRELOAD";
// Where the handler finds the client's pidfd: the spawn puts it there.
constexpr int kHandlerPidfd = 3;
constexpr int kReadyTimeoutMs = 10'000;
// The handler releases a client within two seconds; this only guards against
// a handler that hangs.
constexpr int kHandledTimeoutMs = 30'000;
constexpr int kHandledSliceMs = 100;
constexpr size_t kAlternateStackBytes = 64 * 1024;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

struct Link {
    zrCrashLinkRecord* record = nullptr;
    sem_t* notify = SEM_FAILED;
    sem_t* handled = SEM_FAILED;
    pid_t process = 0;  // the process the link belongs to: a forked child has none
    pid_t handler = 0;
    char name[NAME_MAX] = {};
    // The three names as files, removed from the signal handler.
    char files[3][PATH_MAX] = {};
};

Link gLink;
int gInstalled = 0;
pthread_key_t gAlternateStackKey;
zrCrashClientObserver gObserver = nullptr;
// The exception pointers the record names: the siginfo_t, then the ucontext_t.
uint64_t gExceptionPointers[2] = {};
pid_t gReportingThread = 0;
int gHandshakeDone = 0;

void say(const char* what, int error) {
    char line[512];
    const int length = snprintf(line, sizeof line, "zrCrashClient: %s: %s; crashes are not reported\n", what,
                                strerror(error));
    if (length > 0) {
        ssize_t ignored = write(STDERR_FILENO, line, size_t(length) < sizeof line ? size_t(length) : sizeof line - 1);
        (void)ignored;
    }
}

pid_t currentThread() { return pid_t(syscall(SYS_gettid)); }

int64_t monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void sleepMs(int milliseconds) {
    timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

bool processIsAlive(pid_t process) { return process > 0 && (kill(process, 0) == 0 || errno == EPERM); }

void setFileNames(Link& link) {
    snprintf(link.files[0], PATH_MAX, "/dev/shm/%s", link.name);
    snprintf(link.files[1], PATH_MAX, "/dev/shm/sem.%s-CrashNotify", link.name);
    snprintf(link.files[2], PATH_MAX, "/dev/shm/sem.%s-CrashHandled", link.name);
}

void removeNames(const Link& link) {
    for (const char* file : link.files)
        if (file[0] != '\0') unlink(file);
}

void closeLink(Link& link) {
    if (link.record != nullptr) munmap(link.record, sizeof(zrCrashLinkRecord));
    if (link.notify != SEM_FAILED) sem_close(link.notify);
    if (link.handled != SEM_FAILED) sem_close(link.handled);
    link = Link();
}

sem_t* openSemaphore(const char* linkName, const char* suffix, int flags) {
    char name[NAME_MAX + 32];
    snprintf(name, sizeof name, "/%s-%s", linkName, suffix);
    return sem_open(name, flags, 0600, 0);
}

zrCrashLinkRecord* mapSection(int section) {
    void* view = mmap(nullptr, sizeof(zrCrashLinkRecord), PROT_READ | PROT_WRITE, MAP_SHARED, section, 0);
    close(section);
    return view == MAP_FAILED ? nullptr : static_cast<zrCrashLinkRecord*>(view);
}

// The link an earlier image of this process made, when it exec'd into this
// one: its record names this process and its handler still waits.
bool adoptLinkOfEarlierImage(Link& link) {
    const char* name = getenv(kLinkVariable);
    if (name == nullptr || name[0] == '\0' || strlen(name) >= sizeof link.name || strchr(name, '/') != nullptr)
        return false;
    char section[NAME_MAX + 2];
    snprintf(section, sizeof section, "/%s", name);
    const int fd = shm_open(section, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    link.record = mapSection(fd);
    if (link.record == nullptr) return false;
    const zrCrashLinkRecord& record = *link.record;
    const pid_t handler = pid_t(record.reserved);
    if (record.processId != uint32_t(getpid()) || __atomic_load_n(&record.handlerReady, __ATOMIC_ACQUIRE) == 0 ||
        !processIsAlive(handler)) {
        closeLink(link);
        return false;
    }
    strcpy(link.name, name);
    link.notify = openSemaphore(name, "CrashNotify", 0);
    link.handled = openSemaphore(name, "CrashHandled", 0);
    if (link.notify == SEM_FAILED || link.handled == SEM_FAILED) {
        closeLink(link);
        return false;
    }
    link.process = getpid();
    link.handler = handler;
    setFileNames(link);
    return true;
}

// Creates the section and both semaphores under a name of this process's own
// when none is given. Returns 0 or an errno value.
int createLink(Link& link, const char* linkName) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (linkName != nullptr && linkName[0] != '\0') {
            if (strlen(linkName) >= sizeof link.name - 16 || strchr(linkName, '/') != nullptr) return EINVAL;
            snprintf(link.name, sizeof link.name, "%s", linkName);
        } else {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            snprintf(link.name, sizeof link.name, "KelCrash-%d-%lx", int(getpid()),
                     static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(attempt));
        }
        char section[NAME_MAX + 2];
        snprintf(section, sizeof section, "/%s", link.name);
        const int fd = shm_open(section, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST && (linkName == nullptr || linkName[0] == '\0')) continue;
        if (fd < 0) return errno;
        setFileNames(link);
        if (ftruncate(fd, sizeof(zrCrashLinkRecord)) != 0) {
            const int error = errno;
            close(fd);
            removeNames(link);
            return error;
        }
        link.record = mapSection(fd);
        link.notify = openSemaphore(link.name, "CrashNotify", O_CREAT);
        link.handled = openSemaphore(link.name, "CrashHandled", O_CREAT);
        if (link.record == nullptr || link.notify == SEM_FAILED || link.handled == SEM_FAILED) {
            const int error = errno;
            removeNames(link);
            closeLink(link);
            return error;
        }
        memset(link.record, 0, sizeof *link.record);
        link.record->processId = uint32_t(getpid());
        link.record->processHandle = kHandlerPidfd;
        link.process = getpid();
        return 0;
    }
    return EEXIST;
}

// The environment without this library's variables and its preload: the
// handler must not link itself to a handler of its own.
char** handlerEnvironment() {
    size_t count = 0;
    while (environ != nullptr && environ[count] != nullptr) ++count;
    char** kept = static_cast<char**>(calloc(count + 1, sizeof(char*)));
    if (kept == nullptr) return nullptr;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const char* entry = environ[i];
        if (strncmp(entry, "ZR_CRASH_", 9) == 0 || strncmp(entry, "LD_PRELOAD=", 11) == 0) continue;
        kept[at++] = environ[i];
    }
    return kept;
}

struct HandlerStart {
    const char* path;
    char* const* arguments;
    char* const* environment;
    const posix_spawn_file_actions_t* actions;
    const posix_spawnattr_t* attributes;
    zrCrashLinkRecord* record;
};

// The handler is the child of a short-lived middle process made with no exit
// signal, so this program never sees a child of ours: no SIGCHLD, nothing
// for its wait(-1), no fork handlers run. The middle process leaves the
// handler's pid in the record's reserved field, which the handler never reads.
pid_t startHandlerDetached(const HandlerStart& start) {
    const long middle = syscall(SYS_clone, 0L, nullptr, nullptr, nullptr, 0L);
    if (middle == 0) {
        pid_t handler = 0;
        const int error =
            posix_spawn(&handler, start.path, start.actions, start.attributes, start.arguments, start.environment);
        __atomic_store_n(&start.record->reserved, error == 0 ? uint32_t(handler) : 0u, __ATOMIC_RELEASE);
        _exit(error == 0 ? 0 : 1);
    }
    if (middle < 0) return -1;
    int status = 0;
    while (waitpid(pid_t(middle), &status, __WCLONE) < 0 && errno == EINTR) {
    }
    return pid_t(__atomic_load_n(&start.record->reserved, __ATOMIC_ACQUIRE));
}

// Starts the handler with the link's name: its standard input and output are
// /dev/null, its standard error is ours, and the only other descriptor it
// gets is a pidfd of this process at kHandlerPidfd. Returns 0 or an errno value.
int startHandler(Link& link, const char* handlerPath) {
    const int pidfd = int(syscall(SYS_pidfd_open, getpid(), 0));
    if (pidfd < 0) return errno;
    char** environment = handlerEnvironment();
    char* arguments[] = {const_cast<char*>(handlerPath), link.name, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // A dup2 onto itself clears close-on-exec in the handler alone.
    posix_spawn_file_actions_adddup2(&actions, pidfd, kHandlerPidfd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kHandlerPidfd + 1);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    const HandlerStart start{handlerPath, arguments, environment != nullptr ? environment : environ,
                             &actions,    &attributes, link.record};
    const pid_t handler = startHandlerDetached(start);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    free(environment);
    close(pidfd);
    if (handler <= 0) return ENOEXEC;
    link.handler = handler;
    // Where the kernel restricts tracing (Yama), only the handler may read us.
    prctl(PR_SET_PTRACER, handler, 0, 0, 0);
    return 0;
}

// Waits until the handler has set its ready flag; gives up when it ends first
// or after kReadyTimeoutMs.
int waitUntilReady(const Link& link) {
    const int handlerFd = int(syscall(SYS_pidfd_open, link.handler, 0));
    const int64_t deadline = monotonicMs() + kReadyTimeoutMs;
    int result = ETIMEDOUT;
    while (monotonicMs() < deadline) {
        if (__atomic_load_n(&link.record->handlerReady, __ATOMIC_ACQUIRE) != 0) {
            result = 0;
            break;
        }
        pollfd ended{handlerFd, POLLIN, 0};
        if (handlerFd >= 0 && poll(&ended, 1, 0) > 0) {
            result = ECHILD;
            break;
        }
        sleepMs(1);
    }
    if (result != 0 && link.handler > 0) kill(link.handler, SIGKILL);
    if (handlerFd >= 0) close(handlerFd);
    return result;
}

// ---- the hand-shake ----------------------------------------------------------

bool waitForHandled() {
    const int64_t deadline = monotonicMs() + kHandledTimeoutMs;
    while (monotonicMs() < deadline) {
        if (waitOnSemaphoreSlice(gLink.handled, kHandledSliceMs) == 0) return true;
        if (errno != ETIMEDOUT && errno != EINTR) return false;
        if (!processIsAlive(gLink.handler)) return false;
    }
    return false;
}

uint64_t microsecondsBetween(const timespec& from, const timespec& to) {
    const int64_t nanoseconds = int64_t(to.tv_sec - from.tv_sec) * 1'000'000'000 + (to.tv_nsec - from.tv_nsec);
    return nanoseconds > 0 ? uint64_t(nanoseconds / 1000) : 0;
}

void handShake(int signalNumber, siginfo_t* info, void* context, pid_t thread) {
    gExceptionPointers[0] = reinterpret_cast<uint64_t>(info);
    gExceptionPointers[1] = reinterpret_cast<uint64_t>(context);
    zrCrashLinkRecord& record = *gLink.record;
    record.threadHandle = uint64_t(thread);
    record.threadId = uint32_t(thread);
    record.exceptionPointersAddress = reinterpret_cast<uint64_t>(gExceptionPointers);
    __atomic_store_n(&record.crashed, uint8_t{1}, __ATOMIC_RELEASE);
    timespec notified, released;
    clock_gettime(CLOCK_MONOTONIC, &notified);
    sem_post(gLink.notify);
    const bool handled = waitForHandled();
    clock_gettime(CLOCK_MONOTONIC, &released);
    removeNames(gLink);
    if (gObserver != nullptr) {
        const zrCrashClientHandshake handshake{signalNumber, uint32_t(thread), record.exceptionPointersAddress,
                                               microsecondsBetween(notified, released), handled ? 1 : 0};
        gObserver(&handshake);
    }
}

// The signal goes again, with its own siginfo, to this thread, with the
// default action; it is blocked until the handler returns, and the return
// restores the crashed context first. So the process ends with the crash's
// own state, status and core, as if no handler had run.
void raiseAgainOnReturn(int signalNumber, siginfo_t* info, void* context) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, nullptr);
    sigdelset(&static_cast<ucontext_t*>(context)->uc_sigmask, signalNumber);
    if (syscall(SYS_rt_tgsigqueueinfo, getpid(), currentThread(), signalNumber, info) != 0)
        syscall(SYS_tgkill, getpid(), currentThread(), signalNumber);
}

void onFatalSignal(int signalNumber, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const pid_t thread = currentThread();
    // A forked child has the handler but not the link, which names its parent.
    if (gLink.record != nullptr && getpid() == gLink.process) {
        pid_t nobody = 0;
        if (__atomic_compare_exchange_n(&gReportingThread, &nobody, thread, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            handShake(signalNumber, info, context, thread);
            __atomic_store_n(&gHandshakeDone, 1, __ATOMIC_RELEASE);
        } else if (nobody != thread) {
            // Another thread reports; its signal ends the process soon after.
            const int64_t deadline = monotonicMs() + kHandledTimeoutMs;
            while (__atomic_load_n(&gHandshakeDone, __ATOMIC_ACQUIRE) == 0 && monotonicMs() < deadline) sleepMs(10);
        }
    }
    raiseAgainOnReturn(signalNumber, info, context);
    errno = savedErrno;
}

void installSignalHandlers() {
    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Nothing else interrupts the hand-shake; fatal signals still strike.
    sigfillset(&action.sa_mask);
    for (int signalNumber : kFatalSignals) sigdelset(&action.sa_mask, signalNumber);
    for (int signalNumber : kFatalSignals) {
        struct sigaction current = {};
        // A program that chose its own action keeps it.
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            !(current.sa_flags & SA_SIGINFO))
            sigaction(signalNumber, &action, nullptr);
    }
}

// ---- alternate signal stacks -------------------------------------------------

void releaseAlternateStack(void* memory) {
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(static_cast<char*>(memory), kAlternateStackBytes + size_t(getpagesize()));
}

// Gives the calling thread a stack for the hand-shake, so that a thread whose
// own stack overflowed still reports. A thread that has one keeps it.
void giveThreadAlternateStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    const size_t guard = size_t(getpagesize());
    void* memory = mmap(nullptr, kAlternateStackBytes + guard, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    mprotect(memory, guard, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(memory) + guard;
    stack.ss_size = kAlternateStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAlternateStackBytes + guard);
        return;
    }
    pthread_setspecific(gAlternateStackKey, memory);
}

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

void* startWithAlternateStack(void* start) {
    const ThreadStart thread = *static_cast<ThreadStart*>(start);
    free(start);
    giveThreadAlternateStack();
    return thread.routine(thread.argument);
}

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Found on first use, before the program can have threads of its own.
PthreadCreate gRealPthreadCreate = nullptr;

PthreadCreate realPthreadCreate() {
    PthreadCreate real = __atomic_load_n(&gRealPthreadCreate, __ATOMIC_ACQUIRE);
    if (real == nullptr) {
        real = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
        __atomic_store_n(&gRealPthreadCreate, real, __ATOMIC_RELEASE);
    }
    return real;
}

int install(const char* handlerPath, const char* linkName) {
    if (__atomic_load_n(&gInstalled, __ATOMIC_ACQUIRE) != 0) return 0;
    if (realPthreadCreate() == nullptr) {
        say("pthread_create cannot be found", ENOSYS);
        return ENOSYS;
    }
    if (!adoptLinkOfEarlierImage(gLink)) {
        if (handlerPath == nullptr || access(handlerPath, X_OK) != 0) {
            const int error = handlerPath == nullptr ? EINVAL : errno;
            say("the crash handler cannot be run", error);
            return error;
        }
        int error = createLink(gLink, linkName);
        if (error != 0) {
            say("the crash link cannot be created", error);
            return error;
        }
        error = startHandler(gLink, handlerPath);
        if (error == 0) error = waitUntilReady(gLink);
        if (error != 0) {
            say(error == ETIMEDOUT ? "the crash handler did not become ready" : "the crash handler did not start",
                error);
            removeNames(gLink);
            closeLink(gLink);
            return error;
        }
        // An image this process execs into finds the link by this name.
        setenv(kLinkVariable, gLink.name, 1);
    } else {
        prctl(PR_SET_PTRACER, gLink.handler, 0, 0, 0);
    }
    pthread_key_create(&gAlternateStackKey, releaseAlternateStack);
    giveThreadAlternateStack();
    __atomic_store_n(&gInstalled, 1, __ATOMIC_RELEASE);
    installSignalHandlers();
    return 0;
}

// The library preloaded by zrCrashRun installs itself before the program runs.
__attribute__((constructor)) void installFromEnvironment() {
    const char* handler = getenv(kHandlerVariable);
    if (handler != nullptr && handler[0] != '\0') install(handler, nullptr);
}

}  // namespace

extern "C" {

int zrCrashClientInstall(const char* handlerPath, const char* linkName) { return install(handlerPath, linkName); }

// Threads the program creates get an alternate signal stack before they run
// any of its code.
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*), void* argument) {
    const PthreadCreate real = realPthreadCreate();
    if (real == nullptr) return EAGAIN;
    if (__atomic_load_n(&gInstalled, __ATOMIC_ACQUIRE) == 0) return real(thread, attributes, routine, argument);
    auto* start = static_cast<ThreadStart*>(malloc(sizeof(ThreadStart)));
    if (start == nullptr) return real(thread, attributes, routine, argument);
    *start = ThreadStart{routine, argument};
    const int result = real(thread, attributes, startWithAlternateStack, start);
    if (result != 0) free(start);
    return result;
}

void zrCrashClientSetObserver(zrCrashClientObserver observer) { gObserver = observer; }

zrCrashLinkRecord* zrCrashClientRecord(void) { return gLink.record; }

pid_t zrCrashClientHandlerProcess(void) { return gLink.handler; }

int zrCrashClientNotify(void) { return gLink.notify != SEM_FAILED && sem_post(gLink.notify) == 0 ? 1 : 0; }

int zrCrashClientWaitHandled(void) { return gLink.handled != SEM_FAILED && waitForHandled() ? 1 : 0; }

void zrCrashClientRemoveNames(void) { removeNames(gLink); }

}  // extern "C"

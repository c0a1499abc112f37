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
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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
constexpr char kStartVariable[] = "ZR_CRASH_START";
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
    // For a handler that starts at a crash, the crash makes the objects too:
    // creating three files in /dev/shm costs a program that never crashes
    // more than the rest of the install together, and nothing can be left
    // behind by a program that never made them, however it ends.
    bool madeAtCrash = false;
    bool ownName = false;  // a name of this process's own, not one it was given
};

// What starting the handler needs, made at the install so that a crash can
// start it with system calls alone.
struct HandlerCommand {
    char path[PATH_MAX] = {};
    char* arguments[3] = {};
};

Link gLink;
HandlerCommand gCommand;
int gStartAtCrash = 0;
int gInstalled = 0;
pthread_key_t gAlternateStackKey;
zrCrashClientObserver gObserver = nullptr;
// The exception pointers the record names: the siginfo_t, then the ucontext_t.
uint64_t gExceptionPointers[2] = {};
pid_t gReportingThread = 0;
int gHandshakeDone = 0;

// ---- messages, async-signal-safe ----------------------------------------------

// A line built without snprintf, which a signal handler must not call.
struct Line {
    char text[1024];
    size_t length = 0;

    Line& operator<<(const char* part) {
        while (part != nullptr && *part != '\0' && length < sizeof text - 1) text[length++] = *part++;
        return *this;
    }
    Line& operator<<(long number) {
        char digits[24];
        size_t count = 0;
        const bool negative = number < 0;
        unsigned long magnitude =
            negative ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
        do {
            digits[count++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) *this << "-";
        while (count > 0 && length < sizeof text - 1) text[length++] = digits[--count];
        return *this;
    }
    void write() const {
        ssize_t ignored = ::write(STDERR_FILENO, text, length);
        (void)ignored;
    }
};

// "the crash handler PATH cannot be run: REASON; crashes of this program will
// not be reported", the one message for every way the handler cannot run.
void sayHandlerCannotRun(const char* handlerPath, const char* reason) {
    (Line() << "zrCrashClient: the crash handler " << (handlerPath != nullptr ? handlerPath : "(none)")
            << " cannot be run: " << reason << "; crashes of this program will not be reported\n")
        .write();
}

void sayLinkCannotBeMade(int error) {
    (Line() << "zrCrashClient: the crash link cannot be created: " << strerror(error)
            << "; crashes of this program will not be reported\n")
        .write();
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

// Whether the process runs: it exists and is no zombie (a handler that died
// stays one until whoever adopted it reaps it). System calls only.
bool processIsAlive(pid_t process) {
    if (process <= 0 || (kill(process, 0) != 0 && errno != EPERM)) return false;
    char path[32] = "/proc/";
    size_t at = strlen(path);
    char digits[16];
    size_t count = 0;
    for (unsigned long rest = static_cast<unsigned long>(process); rest != 0; rest /= 10)
        digits[count++] = char('0' + rest % 10);
    while (count > 0) path[at++] = digits[--count];
    memcpy(path + at, "/stat", 6);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char stat[512];
    const ssize_t got = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (got <= 0) return true;
    stat[got] = '\0';
    const char* nameEnd = strrchr(stat, ')');
    return nameEnd == nullptr || nameEnd[1] != ' ' || (nameEnd[2] != 'Z' && nameEnd[2] != 'X');
}

void setFileNames(Link& link) {
    snprintf(link.files[0], PATH_MAX, "/dev/shm/%s", link.name);
    snprintf(link.files[1], PATH_MAX, "/dev/shm/sem.%s-CrashNotify", link.name);
    snprintf(link.files[2], PATH_MAX, "/dev/shm/sem.%s-CrashHandled", link.name);
}

void removeNames(const Link& link) {
    if (link.madeAtCrash && link.record == nullptr) return;
    for (const char* file : link.files)
        if (file[0] != '\0') unlink(file);
}

void closeLink(Link& link) {
    if (link.record != nullptr) munmap(link.record, sizeof(zrCrashLinkRecord));
    if (link.madeAtCrash) {
        if (link.notify != SEM_FAILED) munmap(link.notify, sizeof(sem_t));
        if (link.handled != SEM_FAILED) munmap(link.handled, sizeof(sem_t));
    } else {
        if (link.notify != SEM_FAILED) sem_close(link.notify);
        if (link.handled != SEM_FAILED) sem_close(link.handled);
    }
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

// The name of a link whose objects a crash makes: the given one, else one
// of this process's own that stays the same across an exec, as the process
// does: "KelCrash-PID-c".
int chooseLinkName(Link& link, const char* linkName) {
    if (linkName != nullptr && linkName[0] != '\0') {
        if (strlen(linkName) >= sizeof link.name - 16 || strchr(linkName, '/') != nullptr) return EINVAL;
        snprintf(link.name, sizeof link.name, "%s", linkName);
        return 0;
    }
    snprintf(link.name, sizeof link.name, "KelCrash-%d-c", int(getpid()));
    link.ownName = true;
    return 0;
}

// Readies a link whose objects a crash makes: its name and file names only.
int prepareLinkMadeAtCrash(Link& link, const char* linkName) {
    const int error = chooseLinkName(link, linkName);
    if (error != 0) return error;
    setFileNames(link);
    link.madeAtCrash = true;
    link.process = getpid();
    return 0;
}

// Makes the section and both semaphores as the files that shm_open and
// sem_open name (a named semaphore is a shared sem_t in a file of that name,
// which the handler's sem_open finds); system calls only, for the signal
// handler. Returns 0 or an errno value, and then leaves no name.
int makeLinkObjectsAtCrash(Link& link) {
    const size_t sizes[3] = {sizeof(zrCrashLinkRecord), sizeof(sem_t), sizeof(sem_t)};
    void* views[3] = {};
    int error = 0;
    for (int i = 0; i < 3 && error == 0; ++i) {
        int fd = open(link.files[i], O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        // Names of this process's own are left only by an earlier process
        // with this pid that died during its hand-shake: pids are unique
        // among living processes.
        if (fd < 0 && errno == EEXIST && link.ownName) {
            unlink(link.files[i]);
            fd = open(link.files[i], O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        }
        if (fd < 0) {
            error = errno;
            break;
        }
        void* view = ftruncate(fd, off_t(sizes[i])) == 0
                         ? mmap(nullptr, sizes[i], PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                         : MAP_FAILED;
        if (view == MAP_FAILED) error = errno != 0 ? errno : EIO;
        else views[i] = view;
        close(fd);
        if (error != 0) unlink(link.files[i]);
    }
    if (error != 0) {
        for (int i = 0; i < 3; ++i)
            if (views[i] != nullptr) {
                munmap(views[i], sizes[i]);
                unlink(link.files[i]);
            }
        return error;
    }
    link.record = static_cast<zrCrashLinkRecord*>(views[0]);
    link.notify = static_cast<sem_t*>(views[1]);
    link.handled = static_cast<sem_t*>(views[2]);
    sem_init(link.notify, 1, 0);
    sem_init(link.handled, 1, 0);
    link.record->processId = uint32_t(link.process);
    link.record->processHandle = kHandlerPidfd;
    return 0;
}

// ---- starting the handler -----------------------------------------------------

// The handler's environment: ours without the client's own variables and its
// preload (the handler must not link itself to a handler of its own). The
// handler's settings (ZR_CRASH_NO_DIALOG, ZR_CRASH_REPORT_DIR,
// ZR_CRASH_UPLOAD_URL) stay.
constexpr const char* kClientVariables[] = {"ZR_CRASH_HANDLER=", "ZR_CRASH_LINK=", "ZR_CRASH_START=", "LD_PRELOAD="};

bool isClientVariable(const char* entry) {
    for (const char* prefix : kClientVariables)
        if (strncmp(entry, prefix, strlen(prefix)) == 0) return true;
    return false;
}

// Room for the handler's environment, filled when the handler starts: at a
// crash, the environment as the program left it, without an allocation.
constexpr size_t kMaxHandlerVariables = 4096;
char* gHandlerEnvironment[kMaxHandlerVariables + 1];

char** handlerEnvironment() {
    size_t at = 0;
    for (size_t i = 0; environ != nullptr && environ[i] != nullptr && at < kMaxHandlerVariables; ++i)
        if (!isClientVariable(environ[i])) gHandlerEnvironment[at++] = environ[i];
    gHandlerEnvironment[at] = nullptr;
    return gHandlerEnvironment;
}

// Puts the descriptor at the number, without close-on-exec there.
bool placeDescriptor(int descriptor, int number) {
    if (descriptor == number) return fcntl(number, F_SETFD, 0) == 0;
    return dup2(descriptor, number) == number;
}

// In the middle process: a copy of the crashed (or starting) program with
// one thread, where only system calls are safe. Gives the handler its
// descriptors (standard input and output /dev/null, standard error ours,
// the pidfd at kHandlerPidfd, nothing else), default signal handling and a
// session of its own, starts it and ends.
[[noreturn]] void startHandlerFromMiddle(const HandlerCommand& command, int pidfd, zrCrashLinkRecord* record) {
    syscall(SYS_setsid);
    const int safePidfd = fcntl(pidfd, F_DUPFD_CLOEXEC, 16);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (safePidfd < 0 || nothing < 0 || !placeDescriptor(nothing, STDIN_FILENO) ||
        !placeDescriptor(nothing, STDOUT_FILENO) || !placeDescriptor(safePidfd, kHandlerPidfd))
        _exit(1);
    syscall(SYS_close_range, kHandlerPidfd + 1, ~0U, 0);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) sigaction(signalNumber, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const long handler = syscall(SYS_clone, long(SIGCHLD), nullptr, nullptr, nullptr, 0L);
    if (handler == 0) {
        execve(command.path, command.arguments, handlerEnvironment());
        _exit(127);
    }
    __atomic_store_n(&record->reserved, handler > 0 ? uint32_t(handler) : 0u, __ATOMIC_RELEASE);
    _exit(handler > 0 ? 0 : 1);
}

// Starts the handler with the link's name, detached: the handler is the child
// of a short-lived middle process made with no exit signal, so this program
// never sees a child of ours (no SIGCHLD, nothing for its wait(-1), no fork
// handlers run). The middle process leaves the handler's pid in the record's
// reserved field, which the handler never reads. System calls only, so that
// a signal handler may call it. Returns 0 or an errno value.
int startHandler(Link& link, const HandlerCommand& command) {
    const int pidfd = int(syscall(SYS_pidfd_open, getpid(), 0));
    if (pidfd < 0) return errno;
    __atomic_store_n(&link.record->reserved, 0u, __ATOMIC_RELEASE);
    const long middle = syscall(SYS_clone, 0L, nullptr, nullptr, nullptr, 0L);
    if (middle == 0) startHandlerFromMiddle(command, pidfd, link.record);
    const int error = middle < 0 ? errno : 0;
    if (middle > 0) {
        int status = 0;
        while (waitpid(pid_t(middle), &status, __WCLONE) < 0 && errno == EINTR) {
        }
    }
    close(pidfd);
    const pid_t handler = pid_t(__atomic_load_n(&link.record->reserved, __ATOMIC_ACQUIRE));
    if (handler <= 0) return error != 0 ? error : ECHILD;
    link.handler = handler;
    // Where the kernel restricts tracing (Yama), only the handler may read us.
    prctl(PR_SET_PTRACER, handler, 0, 0, 0);
    return 0;
}

// Waits until the handler has set its ready flag; gives up when it ends first
// or after kReadyTimeoutMs. Returns 0, or why not.
const char* waitUntilReady(const Link& link) {
    const int handlerFd = int(syscall(SYS_pidfd_open, link.handler, 0));
    const int64_t deadline = monotonicMs() + kReadyTimeoutMs;
    const char* failure = "it was not ready within 10 s";
    while (monotonicMs() < deadline) {
        if (__atomic_load_n(&link.record->handlerReady, __ATOMIC_ACQUIRE) != 0) {
            failure = nullptr;
            break;
        }
        pollfd ended{handlerFd, POLLIN, 0};
        if (handlerFd >= 0 && poll(&ended, 1, 0) > 0) {
            failure = "it ended before it was ready";
            break;
        }
        sleepMs(1);
    }
    if (failure != nullptr && link.handler > 0) kill(link.handler, SIGKILL);
    if (handlerFd >= 0) close(handlerFd);
    return failure;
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

// Starts the handler for this crash when it starts only at a crash, or makes
// sure the one started at the install is still there. Says on standard
// error why a crash goes unreported.
bool handlerIsThere() {
    if (!gStartAtCrash) {
        if (processIsAlive(gLink.handler)) return true;
        (Line() << "zrCrashClient: the crash handler " << gCommand.path << " (pid " << long(gLink.handler)
                << ") has ended; this crash is not reported\n")
            .write();
        return false;
    }
    const int error = startHandler(gLink, gCommand);
    if (error == 0) return true;
    sayHandlerCannotRun(gCommand.path, error == ECHILD ? "it did not start" : "no process could be made for it");
    return false;
}

// Makes the link's objects when the crash is the first to need them; says
// why not when it cannot.
bool linkIsThere() {
    if (gLink.record != nullptr) return true;
    const int error = makeLinkObjectsAtCrash(gLink);
    if (error == 0) return true;
    (Line() << "zrCrashClient: the crash link " << gLink.name << " cannot be made (error " << long(error)
            << "); this crash is not reported\n")
        .write();
    return false;
}

void handShake(int signalNumber, siginfo_t* info, void* context, pid_t thread) {
    if (!linkIsThere()) return;
    gExceptionPointers[0] = reinterpret_cast<uint64_t>(info);
    gExceptionPointers[1] = reinterpret_cast<uint64_t>(context);
    zrCrashLinkRecord& record = *gLink.record;
    record.threadHandle = uint64_t(thread);
    record.threadId = uint32_t(thread);
    record.exceptionPointersAddress = reinterpret_cast<uint64_t>(gExceptionPointers);
    __atomic_store_n(&record.crashed, uint8_t{1}, __ATOMIC_RELEASE);
    timespec notified, released;
    clock_gettime(CLOCK_MONOTONIC, &notified);
    bool handled = false;
    if (handlerIsThere()) {
        sem_post(gLink.notify);
        handled = waitForHandled();
        if (!handled)
            (Line() << "zrCrashClient: the crash handler " << gCommand.path
                    << (processIsAlive(gLink.handler) ? " did not release the program within 30 s"
                                                      : " ended before it reported this crash")
                    << "; this crash is not reported\n")
                .write();
    }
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
    if ((gLink.record != nullptr || gLink.madeAtCrash) && getpid() == gLink.process) {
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
        // A program that chose its own action keeps it: one call each in the
        // common case, where the action was the default.
        struct sigaction earlier = {};
        if (sigaction(signalNumber, &action, &earlier) == 0 &&
            (earlier.sa_handler != SIG_DFL || (earlier.sa_flags & SA_SIGINFO)))
            sigaction(signalNumber, &earlier, nullptr);
    }
}

// ---- alternate signal stacks -------------------------------------------------

void releaseAlternateStack(void* memory) {
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(static_cast<char*>(memory), kAlternateStackBytes + size_t(getpagesize()));
}

// The installing thread's alternate stack: memory of the library's own, so
// that the install of a program that never crashes maps nothing for it.
alignas(64) char gInstallingThreadStack[kAlternateStackBytes];

void giveInstallingThreadAlternateStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    stack_t stack = {};
    stack.ss_sp = gInstallingThreadStack;
    stack.ss_size = sizeof gInstallingThreadStack;
    sigaltstack(&stack, nullptr);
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

// Found on the first call, which the program makes while it has no thread
// of its own yet.
PthreadCreate gRealPthreadCreate = nullptr;

PthreadCreate realPthreadCreate() {
    PthreadCreate real = __atomic_load_n(&gRealPthreadCreate, __ATOMIC_ACQUIRE);
    if (real == nullptr) {
        real = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
        __atomic_store_n(&gRealPthreadCreate, real, __ATOMIC_RELEASE);
    }
    return real;
}

// Why the handler at the path cannot be run, or null when it can.
const char* whyHandlerCannotRun(const char* handlerPath, int& error) {
    struct stat status;
    if (handlerPath == nullptr || handlerPath[0] == '\0') return "no handler is named";
    if (stat(handlerPath, &status) != 0 || access(handlerPath, X_OK) != 0) {
        error = errno;
        return strerror(errno);
    }
    if (!S_ISREG(status.st_mode)) return "it is not a file";
    return nullptr;
}

bool prepareHandlerCommand(const char* handlerPath) {
    if (strlen(handlerPath) >= sizeof gCommand.path) return false;
    strcpy(gCommand.path, handlerPath);
    gCommand.arguments[0] = gCommand.path;
    gCommand.arguments[1] = gLink.name;
    gCommand.arguments[2] = nullptr;
    return true;
}

// Flag of installs from the environment that zrCrashRun made: it checked the
// handler before it started the program.
constexpr unsigned kHandlerChecked = 0x100;

int install(const char* handlerPath, const char* linkName, unsigned flags) {
    if (__atomic_load_n(&gInstalled, __ATOMIC_ACQUIRE) != 0) return 0;
    gStartAtCrash = (flags & kZrCrashClientStartAtCrash) != 0 ? 1 : 0;
    int error = EINVAL;
    const char* reason = (flags & kHandlerChecked) != 0 && handlerPath != nullptr && handlerPath[0] == '/'
                             ? nullptr
                             : whyHandlerCannotRun(handlerPath, error);
    if (reason != nullptr) {
        sayHandlerCannotRun(handlerPath, reason);
        return error;
    }
    if (!prepareHandlerCommand(handlerPath)) {
        sayHandlerCannotRun(handlerPath, strerror(ENAMETOOLONG));
        return ENAMETOOLONG;
    }
    if (gStartAtCrash) {
        // An image this process execs into readies its own, under the same
        // name, which the environment need not carry.
        error = prepareLinkMadeAtCrash(gLink, linkName);
        if (error != 0) {
            sayLinkCannotBeMade(error);
            return error;
        }
    } else if (!adoptLinkOfEarlierImage(gLink)) {
        error = createLink(gLink, linkName);
        if (error != 0) {
            sayLinkCannotBeMade(error);
            return error;
        }
        error = startHandler(gLink, gCommand);
        const char* failure =
            error == 0 ? waitUntilReady(gLink) : (error == ECHILD ? "it did not start" : strerror(error));
        if (failure != nullptr) {
            sayHandlerCannotRun(handlerPath, failure);
            removeNames(gLink);
            closeLink(gLink);
            return error != 0 ? error : ECHILD;
        }
        // An image this process execs into finds the link by this name.
        setenv(kLinkVariable, gLink.name, 1);
    } else if (gLink.handler > 0) {
        prctl(PR_SET_PTRACER, gLink.handler, 0, 0, 0);
    }
    pthread_key_create(&gAlternateStackKey, releaseAlternateStack);
    giveInstallingThreadAlternateStack();
    __atomic_store_n(&gInstalled, 1, __ATOMIC_RELEASE);
    installSignalHandlers();
    return 0;
}

// The library preloaded by zrCrashRun installs itself before the program runs.
__attribute__((constructor)) void installFromEnvironment() {
    const char* handler = getenv(kHandlerVariable);
    const char* start = getenv(kStartVariable);
    const unsigned flags =
        start != nullptr && strcmp(start, "crash") == 0 ? kZrCrashClientStartAtCrash | kHandlerChecked : 0u;
    if (handler != nullptr) install(handler, nullptr, flags);
}

// The names of the link go with the program that made them, however it ends
// (an exit, a return from main), whatever became of the handler; an exec
// keeps them for the image it becomes, a forked child leaves its parent's.
__attribute__((destructor)) void removeNamesAtExit() {
    if (gLink.record != nullptr && gLink.process == getpid() &&
        __atomic_load_n(&gReportingThread, __ATOMIC_ACQUIRE) == 0)
        removeNames(gLink);
}

}  // namespace

extern "C" {

int zrCrashClientInstall(const char* handlerPath, const char* linkName) { return install(handlerPath, linkName, 0); }

int zrCrashClientInstallWithFlags(const char* handlerPath, const char* linkName, unsigned flags) {
    return install(handlerPath, linkName, flags);
}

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

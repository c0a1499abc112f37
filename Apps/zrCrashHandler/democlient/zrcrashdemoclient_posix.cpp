// zrCrashDemoClient: a stand-in for the game client's side of the crash link,
// so that the crash handler can be watched and tested without the game.
//
//   zrCrashDemoClient MODE [--handler PATH] [--link NAME] [--depth N] [--threads N] [--modules DIR] [--linger]
//
// It creates the link objects (shared memory "/NAME" with the 48-byte record,
// semaphores "/NAME-CrashNotify" and "/NAME-CrashHandled"), leaves a pidfd of
// itself open for the handler, starts KelCrashHandler (beside itself unless
// --handler says otherwise) with NAME, waits until the handler is ready, then:
//   segv      writes through a null pointer, three calls deep
//   abort     calls abort(), three calls deep
//   fpe       divides an integer by zero, three calls deep
//   overflow  recurses until its thread's stack is exhausted (the handler runs
//             on an alternate signal stack)
//   notify    releases the notify semaphore without a crash
//   garbage   signals a crash with a record whose thread and addresses are wrong
//   exit      simply ends
// --depth adds N calls between the named functions and the crash, --threads
// runs N-1 idle threads beside the main one, --modules loads every shared
// library in DIR, and --linger keeps the process alive after the hand-shake
// (until it is killed) instead of dying of its signal.
//
// It prints "ready <handler's process id>" when the handler is ready, and
// "handled <microseconds> thread <id> pointers <address>" when the handler
// has released it after a crash: the time from its notify, the crashed
// thread and where its exception pointers lie ("handled" alone after a
// notify without a crash).

#include "crash_link_record.h"
#include "democlient/crash_functions.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Options {
    CrashMode mode = CrashMode::Exit;
    std::string handler;
    std::string linkName;
    int depth = 0;
    int threads = 1;
    std::string modules;
    bool linger = false;
};

// What the signal handler touches, prepared beforehand.
zrCrashLinkRecord* gRecord = nullptr;
sem_t* gNotify = nullptr;
sem_t* gHandled = nullptr;
uint64_t gExceptionPointers[2] = {};
char gUnlinkPaths[3][PATH_MAX] = {};
bool gLinger = false;
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "zrCrashDemoClient: %s: %s\n", what, std::strerror(errno));
    std::exit(3);
}

void writeText(const char* text) {
    ssize_t ignored = write(STDOUT_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Async-signal-safe decimal.
void writeNumber(uint64_t value) {
    char digits[24];
    int at = sizeof digits;
    digits[--at] = '\0';
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    writeText(digits + at);
}

uint64_t microsecondsBetween(const timespec& from, const timespec& to) {
    const int64_t nanoseconds = int64_t(to.tv_sec - from.tv_sec) * 1'000'000'000 + (to.tv_nsec - from.tv_nsec);
    return uint64_t(nanoseconds / 1000);
}

void removeLinkNames() {
    for (const char* path : gUnlinkPaths) unlink(path);
}

// Waits on a semaphore; glibc waits on a futex without locks, so this is
// safe inside a signal handler. Gives up after a minute, so that a broken
// handler cannot keep the client forever.
bool waitForHandled() {
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 60;
    while (sem_timedwait(gHandled, &deadline) != 0)
        if (errno != EINTR) return false;
    return true;
}

void onCrash(int signalNumber, siginfo_t* info, void* context) {
    gExceptionPointers[0] = reinterpret_cast<uint64_t>(info);
    gExceptionPointers[1] = reinterpret_cast<uint64_t>(context);
    const auto threadId = static_cast<uint32_t>(syscall(SYS_gettid));
    gRecord->threadHandle = threadId;
    gRecord->threadId = threadId;
    gRecord->exceptionPointersAddress = reinterpret_cast<uint64_t>(gExceptionPointers);
    gRecord->crashed = 1;
    timespec notified, released;
    clock_gettime(CLOCK_MONOTONIC, &notified);
    sem_post(gNotify);
    const bool handled = waitForHandled();
    clock_gettime(CLOCK_MONOTONIC, &released);
    if (handled) {
        writeText("handled ");
        writeNumber(microsecondsBetween(notified, released));
        writeText(" thread ");
        writeNumber(threadId);
        writeText(" pointers ");
        writeNumber(gRecord->exceptionPointersAddress);
        writeText("\n");
    }
    removeLinkNames();
    while (gLinger) pause();
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signalNumber, &byDefault, nullptr);
    raise(signalNumber);
}

void installCrashHandler() {
    struct sigaction action = {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) sigaction(signalNumber, &action, nullptr);
}

// Each thread that may overflow its stack needs a stack of its own for the handler.
void useAlternateSignalStack() {
    stack_t stack = {};
    stack.ss_size = 256 * 1024;
    stack.ss_sp = std::malloc(stack.ss_size);
    if (stack.ss_sp == nullptr || sigaltstack(&stack, nullptr) != 0) fail("sigaltstack");
}

void* overflowThread(void* mode) {
    useAlternateSignalStack();
    demoDepth1(*static_cast<CrashMode*>(mode));
    return nullptr;
}

void* idleThread(void*) {
    for (;;) pause();
}

// ---- set-up ----------------------------------------------------------------

Options parseOptions(int argc, char** argv) {
    static const struct {
        const char* name;
        CrashMode mode;
    } kModes[] = {{"segv", CrashMode::Segv},         {"abort", CrashMode::Abort},   {"fpe", CrashMode::Fpe},
                  {"overflow", CrashMode::Overflow}, {"notify", CrashMode::Notify}, {"garbage", CrashMode::Garbage},
                  {"exit", CrashMode::Exit}};
    Options options;
    if (argc < 2) {
        std::fprintf(stderr, "usage: zrCrashDemoClient segv|abort|fpe|overflow|notify|garbage|exit [--handler PATH] "
                             "[--link NAME] [--depth N] [--threads N] [--modules DIR] [--linger]\n");
        std::exit(2);
    }
    bool known = false;
    for (const auto& entry : kModes)
        if (std::strcmp(argv[1], entry.name) == 0) options.mode = entry.mode, known = true;
    if (!known) {
        std::fprintf(stderr, "zrCrashDemoClient: unknown mode %s\n", argv[1]);
        std::exit(2);
    }
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--linger") {
            options.linger = true;
            continue;
        }
        if (value == nullptr) {
            std::fprintf(stderr, "zrCrashDemoClient: %s needs a value\n", option.c_str());
            std::exit(2);
        }
        ++i;
        if (option == "--handler") options.handler = value;
        else if (option == "--link") options.linkName = value;
        else if (option == "--depth") options.depth = std::atoi(value);
        else if (option == "--threads") options.threads = std::atoi(value);
        else if (option == "--modules") options.modules = value;
        else {
            std::fprintf(stderr, "zrCrashDemoClient: unknown option %s\n", option.c_str());
            std::exit(2);
        }
    }
    if (options.linkName.empty()) options.linkName = "KelCrashDemo-" + std::to_string(getpid());
    if (options.handler.empty()) {
        char self[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string directory = length > 0 ? std::string(self, size_t(length)) : std::string(".");
        directory = directory.substr(0, directory.find_last_of('/'));
        options.handler = directory + "/KelCrashHandler";
    }
    return options;
}

void createLink(const std::string& name) {
    std::snprintf(gUnlinkPaths[0], PATH_MAX, "/dev/shm/%s", name.c_str());
    std::snprintf(gUnlinkPaths[1], PATH_MAX, "/dev/shm/sem.%s-CrashNotify", name.c_str());
    std::snprintf(gUnlinkPaths[2], PATH_MAX, "/dev/shm/sem.%s-CrashHandled", name.c_str());

    const int section = shm_open(("/" + name).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (section < 0) fail("shm_open");
    if (ftruncate(section, sizeof(zrCrashLinkRecord)) != 0) fail("ftruncate");
    void* view = mmap(nullptr, sizeof(zrCrashLinkRecord), PROT_READ | PROT_WRITE, MAP_SHARED, section, 0);
    if (view == MAP_FAILED) fail("mmap");
    close(section);
    gRecord = static_cast<zrCrashLinkRecord*>(view);
    std::memset(gRecord, 0, sizeof *gRecord);

    gNotify = sem_open(("/" + name + "-CrashNotify").c_str(), O_CREAT, 0600, 0);
    gHandled = sem_open(("/" + name + "-CrashHandled").c_str(), O_CREAT, 0600, 0);
    if (gNotify == SEM_FAILED || gHandled == SEM_FAILED) fail("sem_open");

    // The handler waits on this descriptor; it must survive the exec.
    const int pidfd = int(syscall(SYS_pidfd_open, getpid(), 0));
    if (pidfd < 0) fail("pidfd_open");
    if (fcntl(pidfd, F_SETFD, 0) != 0) fail("fcntl");
    gRecord->processHandle = uint64_t(pidfd);
    gRecord->processId = uint32_t(getpid());
}

pid_t startHandler(const Options& options) {
    std::vector<char*> arguments = {const_cast<char*>(options.handler.c_str()),
                                    const_cast<char*>(options.linkName.c_str()), nullptr};
    pid_t handler = 0;
    const int error = posix_spawn(&handler, options.handler.c_str(), nullptr, nullptr, arguments.data(), environ);
    if (error != 0) {
        errno = error;
        fail("cannot start the crash handler");
    }
    // Where the kernel restricts tracing, only the handler may read us.
    prctl(PR_SET_PTRACER, handler, 0, 0, 0);
    return handler;
}

void waitUntilReady(pid_t handler) {
    for (int waited = 0; waited < 30'000; ++waited) {
        if (__atomic_load_n(&gRecord->handlerReady, __ATOMIC_ACQUIRE) != 0) {
            writeText("ready ");
            writeNumber(uint64_t(handler));
            writeText("\n");
            return;
        }
        int status = 0;
        if (waitpid(handler, &status, WNOHANG) == handler) {
            std::fprintf(stderr, "zrCrashDemoClient: the crash handler ended before it was ready\n");
            removeLinkNames();
            std::exit(4);
        }
        usleep(1000);
    }
    std::fprintf(stderr, "zrCrashDemoClient: the crash handler did not become ready\n");
    removeLinkNames();
    std::exit(4);
}

void loadModules(const std::string& directory) {
    DIR* folder = opendir(directory.c_str());
    if (folder == nullptr) fail("opendir");
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
        if (dlopen((directory + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
            std::fprintf(stderr, "zrCrashDemoClient: %s\n", dlerror());
    }
    closedir(folder);
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    gLinger = options.linger;
    setExtraCrashDepth(options.depth);
    setvbuf(stdout, nullptr, _IONBF, 0);

    createLink(options.linkName);
    useAlternateSignalStack();
    installCrashHandler();
    if (!options.modules.empty()) loadModules(options.modules);
    for (int i = 1; i < options.threads; ++i) {
        pthread_t thread;
        pthread_create(&thread, nullptr, idleThread, nullptr);
    }
    const pid_t handler = startHandler(options);
    waitUntilReady(handler);

    switch (options.mode) {
    case CrashMode::Exit:
        removeLinkNames();
        return 0;
    case CrashMode::Garbage:
        // A crash the handler cannot read: no such thread, addresses in the first page.
        gRecord->threadHandle = 0xFFFFFFF0;
        gRecord->threadId = 0xFFFFFFF0;
        gRecord->exceptionPointersAddress = 0x8;
        gRecord->crashed = 1;
        sem_post(gNotify);
        if (waitForHandled()) writeText("handled\n");
        removeLinkNames();
        return 0;
    case CrashMode::Notify:
        gRecord->crashed = 0;
        sem_post(gNotify);
        if (waitForHandled()) writeText("handled\n");
        removeLinkNames();
        return 0;
    case CrashMode::Overflow: {
        // A small stack of its own makes the overflow quick and the walk short.
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        pthread_create(&thread, &attributes, overflowThread, &options.mode);
        pthread_join(thread, nullptr);
        return 0;
    }
    default:
        return demoDepth1(options.mode);
    }
}

// zrCrashDemoClient: a stand-in for the game client's side of the crash link,
// so that the crash handler can be watched and tested without the game.
//
//   zrCrashDemoClient MODE [--handler PATH] [--link NAME] [--depth N] [--threads N] [--modules DIR] [--linger]
//                     [--at-crash]
//
// It links itself to KelCrashHandler (beside itself unless --handler says
// otherwise) through zrCrashClient, with the link name NAME, then:
//   segv          writes through a null pointer, three calls deep
//   abort         calls abort(), three calls deep
//   fpe           divides an integer by zero, three calls deep
//   badcall       calls through a pointer to address 8, three calls deep
//   chained       writes through a null pointer under a handler of its own
//                 that hands the signal on, as a program's fault handler does
//   overflow      recurses until its thread's stack is exhausted
//   mainoverflow  the same on the main thread
//   notify        releases the notify semaphore without a crash
//   garbage       signals a crash with a record whose thread and addresses are wrong
//   exit          simply ends
// --depth adds N calls between the named functions and the crash, --threads
// runs N-1 idle threads beside the main one, --modules loads every shared
// library in DIR, and --linger keeps the process alive after the hand-shake
// (until it is killed) instead of dying of its signal. --at-crash starts the
// handler only when the crash happens (not for notify and garbage, which
// need the link's record before).
//
// It prints "ready <handler's process id>" when the handler is ready, and
// "handled <microseconds> thread <id> pointers <address>" when the handler
// has released it after a crash: the time from its notify, the crashed
// thread and where its exception pointers lie ("handled" alone after a
// notify without a crash).

#include "client/crash_client.h"
#include "crash_link_record.h"
#include "democlient/crash_functions.h"

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options {
    CrashMode mode = CrashMode::Exit;
    std::string handler;
    std::string linkName;
    int depth = 0;
    int threads = 1;
    std::string modules;
    bool linger = false;
    bool atCrash = false;
};

bool gLinger = false;
struct sigaction gPreviousSegvAction = {};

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

void onHandshake(const zrCrashClientHandshake* handshake) {
    if (handshake->released != 0) {
        writeText("handled ");
        writeNumber(handshake->notifyToReleaseUs);
        writeText(" thread ");
        writeNumber(handshake->threadId);
        writeText(" pointers ");
        writeNumber(handshake->exceptionPointersAddress);
        writeText("\n");
    }
    while (gLinger) pause();
}

// A program's own fault handler, as Python's faulthandler is: it puts the
// handler before it back and raises the signal again from inside itself.
void handOnSegv(int signalNumber) {
    sigaction(signalNumber, &gPreviousSegvAction, nullptr);
    raise(signalNumber);
}

void installOwnSegvHandler() {
    struct sigaction action = {};
    action.sa_handler = handOnSegv;
    action.sa_flags = SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &gPreviousSegvAction);
}

void* crashingThread(void* mode) {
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
                  {"exit", CrashMode::Exit},         {"badcall", CrashMode::BadCall},
                  {"chained", CrashMode::Chained},   {"mainoverflow", CrashMode::MainOverflow}};
    Options options;
    if (argc < 2) {
        std::fprintf(stderr, "usage: zrCrashDemoClient segv|abort|fpe|badcall|chained|overflow|mainoverflow|notify|garbage|exit [--handler PATH] "
                             "[--link NAME] [--depth N] [--threads N] [--modules DIR] [--linger] [--at-crash]\n");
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
        if (option == "--at-crash") {
            options.atCrash = true;
            continue;
        }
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

void loadModules(const std::string& directory) {
    DIR* folder = opendir(directory.c_str());
    if (folder == nullptr) {
        std::perror("zrCrashDemoClient: opendir");
        std::exit(3);
    }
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

    zrCrashClientSetObserver(onHandshake);
    if (options.atCrash && (options.mode == CrashMode::Notify || options.mode == CrashMode::Garbage)) {
        std::fprintf(stderr, "zrCrashDemoClient: --at-crash has no link record for notify and garbage\n");
        return 2;
    }
    const unsigned flags = options.atCrash ? kZrCrashClientStartAtCrash : 0u;
    if (zrCrashClientInstallWithFlags(options.handler.c_str(), options.linkName.c_str(), flags) != 0) return 4;
    writeText("ready ");
    writeNumber(uint64_t(zrCrashClientHandlerProcess()));
    writeText("\n");
    if (!options.modules.empty()) loadModules(options.modules);
    for (int i = 1; i < options.threads; ++i) {
        pthread_t thread;
        pthread_create(&thread, nullptr, idleThread, nullptr);
    }

    zrCrashLinkRecord& record = *zrCrashClientRecord();
    switch (options.mode) {
    case CrashMode::Exit:
        zrCrashClientRemoveNames();
        return 0;
    case CrashMode::Garbage:
        // A crash the handler cannot read: no such thread, addresses in the first page.
        record.threadHandle = 0xFFFFFFF0;
        record.threadId = 0xFFFFFFF0;
        record.exceptionPointersAddress = 0x8;
        record.crashed = 1;
        zrCrashClientNotify();
        if (zrCrashClientWaitHandled() != 0) writeText("handled\n");
        zrCrashClientRemoveNames();
        return 0;
    case CrashMode::Notify:
        record.crashed = 0;
        zrCrashClientNotify();
        if (zrCrashClientWaitHandled() != 0) writeText("handled\n");
        zrCrashClientRemoveNames();
        return 0;
    case CrashMode::Overflow: {
        // A thread of the program's own, with a small stack that makes the
        // overflow quick: the library gave it its signal stack.
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        pthread_create(&thread, &attributes, crashingThread, &options.mode);
        pthread_join(thread, nullptr);
        return 0;
    }
    case CrashMode::Chained:
        installOwnSegvHandler();
        return demoDepth1(options.mode);
    default:
        return demoDepth1(options.mode);
    }
}

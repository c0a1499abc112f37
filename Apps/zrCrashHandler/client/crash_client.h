#pragma once

// zrCrashClient: the client's side of the Linux crash link, for any program.
// A program links it and calls zrCrashClientInstall once, early; zrCrashRun
// preloads it into a program that knows nothing of it, and its constructor
// then installs it from the environment (ZR_CRASH_HANDLER, the handler's path;
// ZR_CRASH_START=crash to start the handler only when a crash happens).

#include <stdint.h>
#include <sys/types.h>

struct zrCrashLinkRecord;

extern "C" {

// Links this process to a crash handler: creates the link objects named after
// linkName (a name of this process's own when null or empty), starts the
// handler at handlerPath with that name, detached from this process, waits
// until the handler is ready, and hands fatal signals of every thread to it.
// Returns 0; or an errno value after one line on standard error, and the
// process then runs without crash reports. A second call keeps the link there
// is; so does the call of an image that this process exec'd into (its link
// name travels in ZR_CRASH_LINK). Call it before the program starts threads:
// it changes the environment.
int zrCrashClientInstall(const char* handlerPath, const char* linkName);

// Flags of zrCrashClientInstallWithFlags.
enum {
    // Creates the link at once but starts the handler only when a crash
    // happens, from the signal handler. A program that does not crash pays
    // for three small files, not for a handler process.
    kZrCrashClientStartAtCrash = 0x1,
};
// zrCrashClientInstall with flags; flags 0 starts the handler at once.
int zrCrashClientInstallWithFlags(const char* handlerPath, const char* linkName, unsigned flags);

// What one hand-shake did, for an observer.
struct zrCrashClientHandshake {
    int signalNumber;
    uint32_t threadId;                  // the crashed thread
    uint64_t exceptionPointersAddress;  // as the record gives it to the handler
    uint64_t notifyToReleaseUs;         // from the notify to the release
    int released;                       // 0 when the handler did not release the client in time
};

// Called inside the signal handler after the hand-shake and before the signal
// is raised again, so only async-signal-safe calls belong in it. Null for none.
typedef void (*zrCrashClientObserver)(const zrCrashClientHandshake* handshake);
void zrCrashClientSetObserver(zrCrashClientObserver observer);

// The installed link, for a stand-in client that signals its handler itself:
// the record (null before a successful install), the handler's process, one
// release of the notify semaphore, a wait for the handled one (1 when it was
// released) and the removal of the link's names.
zrCrashLinkRecord* zrCrashClientRecord(void);
pid_t zrCrashClientHandlerProcess(void);
int zrCrashClientNotify(void);
int zrCrashClientWaitHandled(void);
void zrCrashClientRemoveNames(void);

}  // extern "C"

/* A plain C program that crashes in the ways real programs do, for the
   tests that compare the handler's report with gdb's view of the core:

     zrCrashKinds main-thread-ended | stack-pointer | high-address |
                  deleted-executable | sigbus | sigill | signal-handler

   It knows nothing of the crash handler; the tests run it under zrCrashRun. */

#define _GNU_SOURCE
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* Calls that the compiler must keep, so that each level is a real frame. */
#define KEEP __attribute__((noinline, noclone))

static volatile int *volatile nowhere = NULL;

KEEP static void writeNowhere(void) { *nowhere = 1; }

KEEP static void workerDepth2(void) {
    writeNowhere();
    __asm__ volatile("");
}

KEEP static void *workerMain(void *unused) {
    (void)unused;
    usleep(100 * 1000); /* the main thread ends meanwhile */
    workerDepth2();
    return NULL;
}

KEEP static void jumpTo(uintptr_t address) {
    void (*target)(void) = (void (*)(void))address;
    target();
    __asm__ volatile("");
}

KEEP static void intoTheStack(void) {
    unsigned char code[64];
    memset(code, 0xC3, sizeof code); /* "ret", never run: the stack is not executable */
    jumpTo((uintptr_t)code);
    __asm__ volatile("" ::"r"(code) : "memory");
}

KEEP static void touchPastTheEnd(void) {
    FILE *file = tmpfile();
    if (file == NULL || ftruncate(fileno(file), 4096) != 0) exit(3);
    volatile char *mapped = mmap(NULL, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(file), 0);
    if (mapped == MAP_FAILED) exit(3);
    mapped[4096] = 1; /* beyond the file's end: SIGBUS */
}

KEEP static void illegalInstruction(void) {
    __builtin_trap();
}

KEEP static void onUserSignal(int signalNumber) {
    (void)signalNumber;
    writeNowhere();
}

KEEP static void deleteMyselfAndCrash(const char *self) {
    if (unlink(self) != 0) exit(3);
    writeNowhere();
    __asm__ volatile("");
}

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "main-thread-ended") == 0) {
        pthread_t worker;
        if (pthread_create(&worker, NULL, workerMain, NULL) != 0) return 3;
        pthread_exit(NULL);
    }
    if (strcmp(mode, "stack-pointer") == 0) intoTheStack();
    if (strcmp(mode, "high-address") == 0) jumpTo(0x7ffffffff000);
    if (strcmp(mode, "deleted-executable") == 0) deleteMyselfAndCrash(argv[0]);
    if (strcmp(mode, "sigbus") == 0) touchPastTheEnd();
    if (strcmp(mode, "sigill") == 0) illegalInstruction();
    if (strcmp(mode, "signal-handler") == 0) {
        signal(SIGUSR1, onUserSignal);
        raise(SIGUSR1);
    }
    fprintf(stderr, "usage: zrCrashKinds main-thread-ended|stack-pointer|high-address|deleted-executable|sigbus|sigill|signal-handler\n");
    return 2;
}

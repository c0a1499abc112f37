#include "democlient/crash_functions.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {
int gExtraDepth = 0;
}

void setExtraCrashDepth(int levels) { gExtraDepth = levels; }

// The marks name the lines that the tests expect in the stack trace.

[[gnu::noinline]] int writeThroughNull() {
    volatile int* volatile target = nullptr;
    *target = 42;  // frame: writeThroughNull
    return *target;
}

[[gnu::noinline]] int divideByZero() {
    volatile int zero = 0;
    volatile int dividend = 7;
    const int quotient = dividend / zero;  // frame: divideByZero
    return quotient;
}

[[gnu::noinline]] int abortNow() {
    std::abort();  // frame: abortNow
}

// The call lands at an address of no module, so the crash's frame has no
// unwind information and its caller must be found from the return address.
[[gnu::noinline]] int callThroughBadPointer() {
    const auto function = reinterpret_cast<int (*volatile)()>(8);
    return function() + 1;  // frame: callThroughBadPointer
}

// Each level touches the stack well below its own frame before the deeper
// levels get there, as a compiler's stack probe does: the overflow then
// strikes while the stack pointer still has room above it for the crash's own
// handling (Wine ends a thread that overflows with less than a page left).
[[gnu::noinline]] int recurseForever(int level) {
    volatile char pad[1024];
    pad[0] = char(level);
    if (level == INT_MAX) return pad[0];
    const auto ahead = reinterpret_cast<uintptr_t>(&pad[0]) - 16 * 1024;
    *reinterpret_cast<volatile char*>(ahead) = char(level);  // frame: recurseForever probe
    return recurseForever(level + 1) + pad[0];  // frame: recurseForever
}

// Without a probe ahead, with a frame of more than a page: the main thread's
// stack grows until its limit, and the stack pointer then stands in the gap
// below the stack, where nothing is mapped, when the overflow strikes.
[[gnu::noinline]] int recurseOnMainThread(int level) {
    volatile char pad[4096];
    pad[0] = char(level);
    if (level == INT_MAX) return pad[0];
    return recurseOnMainThread(level + 1) + pad[0];  // frame: recurseOnMainThread
}

// Every call below is followed by more work, so that no call becomes a jump
// and every function keeps its frame.
[[gnu::noinline]] int crashBy(CrashMode mode) {
    int result = 0;
    switch (mode) {
    case CrashMode::Segv:
    case CrashMode::Chained: result = writeThroughNull(); break;  // frame: crashBy segv
    case CrashMode::BadCall: result = callThroughBadPointer(); break;  // frame: crashBy badcall
    case CrashMode::Abort: result = abortNow(); break;  // frame: crashBy abort
    case CrashMode::Fpe: result = divideByZero(); break;  // frame: crashBy fpe
    case CrashMode::Overflow: result = recurseForever(0); break;  // frame: crashBy overflow
    case CrashMode::MainOverflow: result = recurseOnMainThread(0); break;  // frame: crashBy mainoverflow
    default: break;
    }
    asm volatile("" ::: "memory");
    return result + 1;
}

[[gnu::noinline]] int descend(CrashMode mode, int levels) {
    const int result = levels <= 0 ? crashBy(mode) : descend(mode, levels - 1);  // frame: descend
    asm volatile("" ::: "memory");
    return result + 1;
}

[[gnu::noinline]] int demoDepth3(CrashMode mode) {
    const int result = descend(mode, gExtraDepth);  // frame: demoDepth3
    asm volatile("" ::: "memory");
    return result + 1;
}

[[gnu::noinline]] int demoDepth2(CrashMode mode) {
    const int result = demoDepth3(mode);  // frame: demoDepth2
    asm volatile("" ::: "memory");
    return result + 1;
}

[[gnu::noinline]] int demoDepth1(CrashMode mode) {
    const int result = demoDepth2(mode);  // frame: demoDepth1
    asm volatile("" ::: "memory");
    return result + 1;
}

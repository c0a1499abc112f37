#pragma once

// The stand-in clients' named functions, which crash on purpose a few calls
// deep, so that a stack trace has known names, files and lines.

// BadCall calls through a pointer to no code; Chained crashes like Segv under
// a handler of the program's own that hands the signal on; MainOverflow
// overflows the main thread's stack.
enum class CrashMode { Segv, Abort, Fpe, Overflow, Notify, Garbage, Exit, BadCall, Chained, MainOverflow };

// Calls added between demoDepth3 and the crash.
void setExtraCrashDepth(int levels);

// demoDepth1 -> demoDepth2 -> demoDepth3 -> descend... -> crashBy -> the crash.
int demoDepth1(CrashMode mode);

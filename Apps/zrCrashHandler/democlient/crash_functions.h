#pragma once

// The stand-in clients' named functions, which crash on purpose a few calls
// deep, so that a stack trace has known names, files and lines.

enum class CrashMode { Segv, Abort, Fpe, Overflow, Notify, Garbage, Exit };

// Calls added between demoDepth3 and the crash.
void setExtraCrashDepth(int levels);

// demoDepth1 -> demoDepth2 -> demoDepth3 -> descend... -> crashBy -> the crash.
int demoDepth1(CrashMode mode);

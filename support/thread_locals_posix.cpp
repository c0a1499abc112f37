#include "thread_locals.h"

// glibc runs a thread's thread_local destructors (__cxa_thread_atexit_impl)
// before it releases the thread's storage: nothing to set up.
extern "C" const int zrThreadLocalsDestroyedInPlace = 1;

#include "thread_locals.h"

#include <windows.h>

extern "C" const int zrThreadLocalsDestroyedInPlace = 1;

// MinGW-w64 keeps a thread's thread_local objects in libgcc's emulated TLS and
// their destructors in a list of libstdc++'s, each under a winpthreads key.
// When a thread ends, winpthreads cleans up its keys in the order they were
// made. The storage's key is made by the first thread_local the program
// touches, before that object registers its destructor; so, left alone, every
// thread that ends frees its objects first, then destroys them in freed
// memory. Qt keeps one such object per thread that matches a regular
// expression: the client path completer's thread, matching "*.exe", ended with
// an access violation there, which also left winpthreads' key lock held, and
// the program hung at its exit.
//
// Registering a destructor first makes libstdc++'s key the first one. This
// runs before the program's other static objects are made, after the DLLs',
// which touch no thread_local. A program linked with the static run-time
// holds a second one when it loads Qt: Qt's DLLs use MinGW-w64's run-time
// DLLs, with keys of their own, so both get a destructor first.

extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dsoHandle);
extern "C" void* __dso_handle;

namespace {

using ThreadAtExit = decltype(&__cxa_thread_atexit);

void nothingToDestroy(void*) {}

__attribute__((constructor(101))) void makeTheDestructorsKeysFirst() {
    __cxa_thread_atexit(nothingToDestroy, nullptr, &__dso_handle);
    if (HMODULE sharedRuntime = GetModuleHandleW(L"libstdc++-6.dll")) {
        const auto threadAtExit =
            reinterpret_cast<ThreadAtExit>(reinterpret_cast<void*>(GetProcAddress(sharedRuntime, "__cxa_thread_atexit")));
        if (threadAtExit != nullptr) threadAtExit(nothingToDestroy, nullptr, &__dso_handle);
    }
}

}  // namespace

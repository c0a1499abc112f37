#pragma once

// A thread that ends destroys its thread_local objects while their storage is
// still theirs, in every program that links this library: there is nothing to
// call. Natively the C++ run-time does so by itself. MinGW-w64's frees a
// thread's thread_local storage and then runs the objects' destructors on the
// freed memory, unless a destructor was registered before the program touched
// its first thread_local; thread_locals_win32.cpp registers one before the
// program's static objects are made.
//
// The build requires this symbol of every program that links the library, so
// that the unit is in each of them although no code calls it.
extern "C" const int zrThreadLocalsDestroyedInPlace;

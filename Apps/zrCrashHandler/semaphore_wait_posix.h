#pragma once

// What both sides of the Linux link use to wait on a link semaphore in
// slices, looking at the other side between them. Header-only and C library
// only, so that the client library, which keeps to the C library, shares it.

#include <semaphore.h>
#include <time.h>

// Waits up to sliceMs on the semaphore, measured on CLOCK_MONOTONIC, so that
// a change of the wall clock neither shortens nor stretches the wait. glibc
// waits on the semaphore's futex without a lock or an allocation, which
// makes the wait safe inside a signal handler too. Returns sem_clockwait's
// result (errno tells a time-out from an interruption).
inline int waitOnSemaphoreSlice(sem_t* semaphore, long sliceMs) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += sliceMs / 1000;
    deadline.tv_nsec += (sliceMs % 1000) * 1'000'000L;
    if (deadline.tv_nsec >= 1'000'000'000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000L;
    }
    return sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline);
}

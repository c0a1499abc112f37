#pragma once

#include "stackwalk/stack_walk_target.h"

#include <cstdint>

// The task whose /proc entry and memory stand for the client: the crashed
// thread, when it is a thread of the client's process, else the process.
// Once the main thread has ended (pthread_exit) the process's own entry has
// no memory and no map any more, but each living thread's entry still has them.
uint32_t clientTaskId(const zrWalkTarget& target);

#pragma once

#include "stackwalk/stack_walk_target.h"

#include <cstddef>
#include <cstdint>

// Copies exactly `bytes` bytes of the target process's memory at `address`;
// false when any of them cannot be read. Never throws.
bool readProcessMemory(const zrWalkTarget& target, uint64_t address, void* buffer, std::size_t bytes);

#pragma once

// Hands memory that the process has freed back to the system, so that Clear
// output is seen to give back what the tree held (the allocator keeps freed
// memory for later use otherwise).
void returnFreedMemory();

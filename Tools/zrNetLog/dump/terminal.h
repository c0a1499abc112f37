#pragma once

#include <cstdio>

// Whether the stream writes to a terminal (a console on Windows) rather than
// to a file or a pipe.
bool isTerminal(std::FILE* stream);

// Whether both streams write to one and the same terminal (on Windows, both
// to the process's console).
bool isSameTerminal(std::FILE* a, std::FILE* b);

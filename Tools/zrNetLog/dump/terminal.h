#pragma once

#include <cstdio>

// Whether the stream writes to a terminal (a console on Windows) rather than
// to a file or a pipe.
bool isTerminal(std::FILE* stream);

#include "dump/terminal.h"

#include <io.h>

bool isTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

// A process has one console: two streams that both write to a console write
// to the same one.
bool isSameTerminal(std::FILE* a, std::FILE* b) { return isTerminal(a) && isTerminal(b); }

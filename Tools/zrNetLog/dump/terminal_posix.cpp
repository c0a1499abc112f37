#include "dump/terminal.h"

#include <sys/stat.h>
#include <unistd.h>

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

bool isSameTerminal(std::FILE* a, std::FILE* b) {
    if (!isTerminal(a) || !isTerminal(b)) return false;
    struct stat first {};
    struct stat second {};
    if (::fstat(::fileno(a), &first) != 0 || ::fstat(::fileno(b), &second) != 0) return true;
    return first.st_rdev == second.st_rdev;
}

// zrCrashRun: runs a program under the crash handler.
//
//   zrCrashRun [--handler PATH] -- PROGRAM ARGS...
//
// It preloads libzrCrashClient.so (beside itself) into PROGRAM and names the
// handler (KelCrashHandler beside itself unless --handler says otherwise),
// then becomes PROGRAM: the process id, the exit status and a core are the
// program's own. Programs that PROGRAM starts inherit both and are linked to
// handlers of their own.

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

constexpr int kCannotRun = 127;

[[noreturn]] void usage() {
    fprintf(stderr, "usage: zrCrashRun [--handler PATH] -- PROGRAM ARGS...\n");
    exit(2);
}

std::string ownDirectory() {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return ".";
    const std::string path(self, size_t(length));
    return path.substr(0, path.find_last_of('/'));
}

std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

int main(int argc, char** argv) {
    std::string handler = ownDirectory() + "/KelCrashHandler";
    int at = 1;
    for (; at < argc && strcmp(argv[at], "--") != 0; ++at) {
        if (strcmp(argv[at], "--handler") == 0 && at + 1 < argc)
            handler = argv[++at];
        else
            usage();
    }
    if (at + 1 >= argc) usage();
    char** program = argv + at + 1;

    const std::string library = ownDirectory() + "/libzrCrashClient.so";
    handler = absolutePath(handler);
    for (const std::string& needed : {library, handler}) {
        if (access(needed.c_str(), R_OK) != 0) {
            fprintf(stderr, "zrCrashRun: %s: %s\n", needed.c_str(), strerror(errno));
            return kCannotRun;
        }
    }
    const char* preloaded = getenv("LD_PRELOAD");
    const std::string preload =
        preloaded != nullptr && preloaded[0] != '\0' ? library + ":" + preloaded : library;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("ZR_CRASH_HANDLER", handler.c_str(), 1);
    // A link of the process that started this one is not ours.
    unsetenv("ZR_CRASH_LINK");
    execvp(program[0], program);
    fprintf(stderr, "zrCrashRun: %s: %s\n", program[0], strerror(errno));
    return kCannotRun;
}

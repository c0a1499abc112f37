// zrCrashRun: runs a program under the crash handler.
//
//   zrCrashRun [--handler PATH] [--eager] [--no-dialog] [--report-dir DIR] [--upload URL] -- PROGRAM ARGS...
//
// It preloads libzrCrashClient.so (beside itself) into PROGRAM and names the
// handler (KelCrashHandler beside itself unless --handler says otherwise),
// then becomes PROGRAM: the process id, the exit status and a core are the
// program's own. The handler starts only when a crash happens, unless
// --eager starts it with the program. Programs that PROGRAM starts inherit
// all of this and are linked to handlers of their own.

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Plain C library calls and fixed buffers: zrCrashRun is in front of every
// program it runs, so it loads nothing beyond the C library.
namespace {

constexpr int kCannotRun = 127;

[[noreturn]] void usage() {
    fprintf(stderr, "usage: zrCrashRun [--handler PATH] [--eager] [--no-dialog] [--report-dir DIR] [--upload URL] "
                    "-- PROGRAM ARGS...\n");
    exit(2);
}

struct Path {
    char text[PATH_MAX * 2] = {};
};

// This program's directory.
Path ownDirectory() {
    Path directory;
    const ssize_t length = readlink("/proc/self/exe", directory.text, PATH_MAX - 1);
    if (length <= 0) return Path{"."};
    directory.text[length] = '\0';
    if (char* slash = strrchr(directory.text, '/')) *slash = '\0';
    return directory;
}

Path besideThis(const char* name) {
    Path path = ownDirectory();
    strncat(path.text, "/", sizeof path.text - strlen(path.text) - 1);
    strncat(path.text, name, sizeof path.text - strlen(path.text) - 1);
    return path;
}

Path absolutePath(const char* path) {
    Path absolute;
    if (realpath(path, absolute.text) != nullptr) return absolute;
    if (path[0] != '/' && getcwd(absolute.text, PATH_MAX) != nullptr) {
        strncat(absolute.text, "/", sizeof absolute.text - strlen(absolute.text) - 1);
        strncat(absolute.text, path, sizeof absolute.text - strlen(absolute.text) - 1);
        return absolute;
    }
    snprintf(absolute.text, sizeof absolute.text, "%s", path);
    return absolute;
}

// Why a file cannot be run as the handler or loaded as the library, or null.
const char* whyUnusable(const char* path, int accessMode) {
    struct stat status;
    if (stat(path, &status) != 0 || access(path, accessMode) != 0) return strerror(errno);
    if (!S_ISREG(status.st_mode)) return "it is not a file";
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    Path handler = besideThis("KelCrashHandler");
    bool eager = false;
    int at = 1;
    for (; at < argc && strcmp(argv[at], "--") != 0; ++at) {
        const bool hasValue = at + 1 < argc;
        if (strcmp(argv[at], "--handler") == 0 && hasValue)
            snprintf(handler.text, sizeof handler.text, "%s", argv[++at]);
        else if (strcmp(argv[at], "--eager") == 0)
            eager = true;
        else if (strcmp(argv[at], "--no-dialog") == 0)
            setenv("ZR_CRASH_NO_DIALOG", "1", 1);
        else if (strcmp(argv[at], "--report-dir") == 0 && hasValue)
            // The program may change its directory before it crashes.
            setenv("ZR_CRASH_REPORT_DIR", absolutePath(argv[++at]).text, 1);
        else if (strcmp(argv[at], "--upload") == 0 && hasValue)
            setenv("ZR_CRASH_UPLOAD_URL", argv[++at], 1);
        else
            usage();
    }
    if (at + 1 >= argc) usage();
    char** program = argv + at + 1;
    // A link of the process that started this one is not ours.
    unsetenv("ZR_CRASH_LINK");

    const Path library = besideThis("libzrCrashClient.so");
    handler = absolutePath(handler.text);
    // Whatever keeps the handler from running, the program runs; only its
    // crashes go unreported.
    const char* what = "the crash handler";
    const char* unusable = handler.text;
    const char* problem = whyUnusable(handler.text, X_OK);
    if (problem == nullptr) {
        what = "the crash client library";
        unusable = library.text;
        problem = whyUnusable(library.text, R_OK);
    }
    if (problem != nullptr) {
        fprintf(stderr, "zrCrashRun: %s %s cannot be run: %s; crashes of this program will not be reported\n", what,
                unusable, problem);
    } else {
        const char* preloaded = getenv("LD_PRELOAD");
        Path preload = library;
        if (preloaded != nullptr && preloaded[0] != '\0') {
            strncat(preload.text, ":", sizeof preload.text - strlen(preload.text) - 1);
            strncat(preload.text, preloaded, sizeof preload.text - strlen(preload.text) - 1);
        }
        setenv("LD_PRELOAD", preload.text, 1);
        setenv("ZR_CRASH_HANDLER", handler.text, 1);
        setenv("ZR_CRASH_START", eager ? "now" : "crash", 1);
    }
    execvp(program[0], program);
    fprintf(stderr, "zrCrashRun: %s: %s\n", program[0], strerror(errno));
    return kCannotRun;
}

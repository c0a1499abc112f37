/*
 * Turns a directory and a base name into the paths of one crash's report. newReportFiles makes the
 * directory first, builds the base name from program, pid and time, then tries numbered names
 * until one is free; the dialog's report takes a fixed name instead and skips that search.
 */
#include "crash_report_files.h"

#include "paths.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

std::string reportBaseName(std::string_view program, uint32_t processId, std::time_t time) {
    std::string name;
    for (const char c : program) {
        // Works on single bytes, so a UTF-8 letter outside ASCII becomes one underscore per byte.
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '+' || c == '-';
        name += kept ? c : '_';
    }
    if (name.empty()) name = "crashed";
    return fmt::format("{}-{}-{:%Y%m%dT%H%M%S}", name, processId, fmt::gmtime(time));
}

zrReportFiles reportFilesNamed(const std::string& directory, const std::string& baseName) {
    const std::string base = joinPaths(directory, baseName);
    return {directory, baseName, base + ".dmp", base + ".txt", base + ".crashid"};
}

zrReportFiles newReportFiles(const std::string& directory, std::string_view program, uint32_t processId,
                             std::time_t time) {
    createDirectory(directory, true);
    const std::string base = reportBaseName(program, processId, time);
    for (int number = 1;; ++number) {
        zrReportFiles files = reportFilesNamed(directory, number == 1 ? base : fmt::format("{}-{}", base, number));
        // Nothing is reserved: until a dump or a text exists under this name, the next call
        // returns it again.
        if (!(fileInfo(files.dump).flags & kFileExists) && !(fileInfo(files.text).flags & kFileExists)) return files;
    }
}

zrReportFiles dialogReportFiles() { return reportFilesNamed(logDirectory(), "crash"); }

std::string reportDirectoryOr(const std::string& configured) {
    return configured.empty() ? logDirectory() : configured;
}

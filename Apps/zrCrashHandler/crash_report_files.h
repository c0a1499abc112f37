#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Where one crash's report goes: the dump, its text beside it, and the crash
// server's answer once it was sent.
struct zrReportFiles {
    std::string directory;
    std::string baseName;  // "python3-4711-20261218T120102"
    std::string dump;      // baseName + ".dmp"
    std::string text;      // baseName + ".txt"
    std::string crashId;   // baseName + ".crashid"
};

// "PROGRAM-PID-YYYYMMDDTHHMMSS" with the time in UTC. The program name keeps
// letters, digits, ".", "_", "+" and "-"; anything else becomes "_", and no
// name at all becomes "crashed".
std::string reportBaseName(std::string_view program, uint32_t processId, std::time_t time);

zrReportFiles reportFilesNamed(const std::string& directory, const std::string& baseName);

// Files under a name that no report in the directory has yet: the base name,
// else the base name with "-2", "-3" and so on. Creates the directory.
zrReportFiles newReportFiles(const std::string& directory, std::string_view program, uint32_t processId,
                             std::time_t time);

// The dialog's own report as it always was: "crash.dmp" in the log directory,
// replaced by the next crash, with "crash.txt" beside it.
zrReportFiles dialogReportFiles();

// The report directory that the settings name, else the log directory.
std::string reportDirectoryOr(const std::string& configured);

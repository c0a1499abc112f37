/*
 * Checks how report names are formed, how the three paths of one report relate, and that names
 * already taken are passed over. The collision test works in a directory on disk, since the search
 * for a free name looks at existing files; the others only compare strings.
 */
#include "crash_report_files.h"

#include "crash_report.h"

#include "test_directory.h"

#include <gtest/gtest.h>

namespace {

TEST(CrashReportFiles, BaseNameIsProgramPidAndTimeInUtc) {
    struct Case {
        const char* program;
        uint32_t pid;
        std::time_t time;
        const char* baseName;
    };
    // Time 0 must give midnight of 1970-01-01, which a conversion to local time would miss in a
    // zone away from UTC. The last name ends in one two-byte letter, hence its two underscores.
    const Case cases[] = {
        {"python3", 4711, 1797595262, "python3-4711-20261218T120102"},
        {"zrCrashDemoClient", 1, 0, "zrCrashDemoClient-1-19700101T000000"},
        {"my tool/x", 7, 0, "my_tool_x-7-19700101T000000"},
        {"libc++.so-1.0_a", 7, 0, "libc++.so-1.0_a-7-19700101T000000"},
        {"", 7, 0, "crashed-7-19700101T000000"},
        {"caf\xc3\xa9", 9, 0, "caf__-9-19700101T000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(reportBaseName(c.program, c.pid, c.time), c.baseName);
    }
}

TEST(CrashReportFiles, FilesSitBesideEachOther) {
    const zrReportFiles files = reportFilesNamed("dir", "python3-4711-20261218T120102");
    EXPECT_EQ(files.baseName, "python3-4711-20261218T120102");
    for (const auto& [path, extension] :
         {std::pair{files.dump, ".dmp"}, std::pair{files.text, ".txt"}, std::pair{files.crashId, ".crashid"}}) {
        EXPECT_TRUE(path.ends_with(std::string("python3-4711-20261218T120102") + extension)) << path;
        EXPECT_TRUE(path.starts_with("dir")) << path;
    }
}

// A second crash of the same pid in the same second (a pid used again)
// gets a name of its own; nothing is overwritten.
TEST(CrashReportFiles, NamesNeverCollide) {
    TestDirectory directory("report-files");
    const std::string reports = directory.path("reports");
    const zrReportFiles first = newReportFiles(reports, "python3", 4711, 1797595262);
    EXPECT_EQ(first.baseName, "python3-4711-20261218T120102");
    // The first report gets only a dump and the second only a text, so each of the two existence
    // checks has to reject a name by itself.
    directory.write("reports/" + first.baseName + ".dmp", "MDMP");
    const zrReportFiles second = newReportFiles(reports, "python3", 4711, 1797595262);
    EXPECT_EQ(second.baseName, "python3-4711-20261218T120102-2");
    directory.write("reports/" + second.baseName + ".txt", "text only");
    EXPECT_EQ(newReportFiles(reports, "python3", 4711, 1797595262).baseName, "python3-4711-20261218T120102-3");
}

TEST(CrashReportFiles, DialogKeepsItsOneDump) {
    const zrReportFiles files = dialogReportFiles();
    // Two separate functions name this path; they must go on agreeing.
    EXPECT_EQ(files.dump, crashDumpPath());
}

}  // namespace

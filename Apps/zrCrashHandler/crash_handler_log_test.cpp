/*
 * Checks the log scope from outside, through writeDiagnostic() and the file it fills. The first
 * test opens a log and compares line count and contents; the second leaves the path empty and
 * expects an earlier sink to keep receiving. Path and sink belong to the whole process, so each
 * test resets what it set.
 */
#include "crash_handler_log.h"

#include "stackwalk/diagnostics.h"
#include "test_directory.h"

#include <gtest/gtest.h>

namespace {

TEST(CrashHandlerLog, DiagnosticsGoToTheLogAndOneLineSaysSo) {
    TestDirectory directory("handler-log");
    const std::string log = handlerLogPath(directory.path("reports"));
    EXPECT_TRUE(log.ends_with("KelCrashHandler.log"));
    openHandlerLog(log);
    {
        zrHandlerLogScope scope("python3 (pid 7, thread 8) crashed");
        // This text has no newline, so the next one continues its line and the three writes count
        // as 2.
        writeDiagnostic("Failed to get symbol for level 3: ");
        writeDiagnostic("no symbol covers address 0x10\n");
        writeDiagnostic("crash dump: thread 9 cannot be stopped and is left out\n");
        EXPECT_EQ(scope.count(), 2u);
    }
    EXPECT_EQ(TestDirectory::readFile(log),
              "---- python3 (pid 7, thread 8) crashed\n"
              "Failed to get symbol for level 3: no symbol covers address 0x10\n"
              "crash dump: thread 9 cannot be stopped and is left out\n");
    {
        // A report without messages adds its heading alone.
        zrHandlerLogScope scope("dash (pid 9, thread 9) crashed");
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_TRUE(TestDirectory::readFile(log).ends_with("---- dash (pid 9, thread 9) crashed\n"));
    openHandlerLog("");
}

TEST(CrashHandlerLog, WithoutALogDiagnosticsStayWhereTheyWere) {
    openHandlerLog("");
    std::string seen;
    setDiagnosticSink([&seen](std::string_view text) { seen += text; });
    {
        zrHandlerLogScope scope("nothing");
        writeDiagnostic("still here\n");
    }
    // The sink refers to the local string and must not outlive it.
    setDiagnosticSink({});
    EXPECT_EQ(seen, "still here\n");
}

}  // namespace

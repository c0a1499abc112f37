#include "crash_handler.h"
#include "crash_test_support.h"

#include "stackwalk/diagnostic_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

std::string linkNameForTest(const char* purpose) {
    return std::string("KelCrashTest-") + purpose + "-" + std::to_string(getpid());
}

TEST(CrashLinkPosix, NameWithASlashIsNoLink) {
    bool warned = false;
    zrCrashHandlerActions actions = failingActions();
    actions.showManualStartMessage = [&warned] { warned = true; };
    EXPECT_EQ(runCrashHandler({"KelCrashHandler", "no/slash"}, actions), kExitManualStart);
    EXPECT_TRUE(warned);
}

TEST(CrashLinkPosix, SemaphoreFailureNamesTheSemaphore) {
    DiagnosticCapture diagnostics;
    EXPECT_EQ(runCrashHandler({"KelCrashHandler", std::string(300, 'k')}, failingActions()), kExitNoSemaphore);
    EXPECT_TRUE(diagnostics.text().starts_with("Cannot open or create the semaphore kkk")) << diagnostics.text();
    EXPECT_NE(diagnostics.text().find("-CrashNotify: "), std::string::npos) << diagnostics.text();
}

TEST(CrashLinkPosix, SectionThatDoesNotExistEndsWithCode2AndLeavesNoNames) {
    const std::string name = linkNameForTest("nosection");
    DiagnosticCapture diagnostics;
    EXPECT_EQ(runCrashHandler({"KelCrashHandler", name}, failingActions()), kExitNoSection);
    EXPECT_EQ(diagnostics.text(), "Cannot open the crash link section /" + name + ": No such file or directory\n");
    for (const std::string& file : {name, "sem." + name + "-CrashNotify", "sem." + name + "-CrashHandled"})
        EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + file)) << file;
}

}  // namespace

#include "crash_handler.h"
#include "crash_test_support.h"

#include "stackwalk/diagnostic_capture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string linkNameForTest(const char* purpose) {
    return std::string("KelCrashTest-") + purpose + "-" + std::to_string(GetCurrentProcessId());
}

TEST(CrashLinkWin32, OpensOrCreatesBothSemaphoresByName) {
    const std::string name = linkNameForTest("names");
    zrCrashLink link(name);
    for (const std::string& semaphore : {name + "-CrashNotify", name + "-CrashHandled"}) {
        HANDLE opened = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, semaphore.c_str());
        EXPECT_NE(opened, nullptr) << semaphore;
        if (opened != nullptr) CloseHandle(opened);
    }
}

TEST(CrashLinkWin32, SectionThatDoesNotExistEndsWithCode2) {
    const std::string name = linkNameForTest("nosection");
    DiagnosticCapture diagnostics;
    EXPECT_EQ(runCrashHandler({"KelCrashHandler", name}, failingActions()), kExitNoSection);
    EXPECT_EQ(diagnostics.text(), "Cannot open the crash link section " + name + " (error 2)\n");
}

}  // namespace

/*
 * Drives runLinkPath() and runCrashHandler() without a second process: FakeLink plays the client,
 * and recording actions take the place of the report, the dialog and the message. Both append to
 * one events vector, so a test compares the whole order of steps at once. Several entries carry
 * handlerReady as it stood at that moment, which shows it at 1 during the wait and the report and
 * at 0 by the release. The frames pass through the global crashTrace(), which outlives a single
 * test.
 */
#include "crash_handler.h"

#include "crash_report.h"
#include "stackwalk/diagnostic_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A link whose client is scripted: what it wrote into the record and what
// the handler did, in order.
class FakeLink final : public zrCrashLinkPort {
public:
    // The vector is held by reference, so a test declares it before the link.
    explicit FakeLink(std::vector<std::string>& events, bool crashed, bool hasSection = true)
        : events_(events), crashed_(crashed), hasSection_(hasSection) {}
    zrCrashLinkRecord record{};

    zrCrashLinkRecord* mapRecord() override {
        events_.push_back("map");
        return hasSection_ ? &record : nullptr;
    }
    void waitForClient() override {
        events_.push_back("wait, ready " + std::to_string(record.handlerReady));
        // The crash shows only once the wait is over. A handler that looked at the record earlier
        // would find the 0 it was initialized with.
        record.crashed = crashed_ ? 1 : 0;
    }
    std::string refusal(const zrCrashLinkRecord&) override { return refused; }
    void releaseHandled() override { events_.push_back("release, ready " + std::to_string(record.handlerReady)); }
    std::string refused;

private:
    std::vector<std::string>& events_;
    bool crashed_;
    bool hasSection_;
};

zrCrashHandlerActions recordingActions(std::vector<std::string>& events) {
    zrCrashHandlerActions actions;
    actions.runReport = [&events](const zrCrashLinkRecord& record) {
        events.push_back("report, ready " + std::to_string(record.handlerReady));
        return std::vector<zrStackEntry>{{"client", "demoDepth1(int)", 4, "", 0, false}};
    };
    actions.showCrashDialog = [&events] {
        // The count comes from the global trace, not from an argument, so "frames 1" proves that
        // the report's result was stored before the dialog was opened.
        events.push_back("dialog, frames " + std::to_string(crashTrace().frames.size()));
    };
    actions.showManualStartMessage = [&events] { events.push_back("manual start"); };
    return actions;
}

TEST(CrashHandler, CrashIsReportedAndReleasedBeforeTheDialog) {
    std::vector<std::string> events;
    FakeLink link(events, true);
    EXPECT_EQ(runLinkPath(link, recordingActions(events)), kExitLinkDone);
    EXPECT_EQ(events, (std::vector<std::string>{"map", "wait, ready 1", "report, ready 1", "release, ready 0",
                                                "dialog, frames 1"}));
    EXPECT_EQ(link.record.handlerReady, 0);
}

// The report goes to standard error while the client still waits (so that
// it is there before the program's own last words), and the upload happens
// after the dialog, when the client is long released.
TEST(CrashHandler, DeliveryHooksSurroundTheRelease) {
    // Without a crash the report, the hook before the release and the dialog all drop out, but
    // finish still runs and is told that there was none.
    for (const bool crashed : {true, false}) {
        SCOPED_TRACE(crashed);
        std::vector<std::string> events;
        FakeLink link(events, crashed);
        zrCrashHandlerActions actions = recordingActions(events);
        actions.beforeRelease = [&] { events.push_back("before release, ready " + std::to_string(link.record.handlerReady)); };
        actions.finish = [&](bool hadCrash) { events.push_back(std::string("finish, crashed ") + (hadCrash ? "1" : "0")); };
        EXPECT_EQ(runLinkPath(link, actions), kExitLinkDone);
        const std::vector<std::string> expected =
            crashed ? std::vector<std::string>{"map", "wait, ready 1", "report, ready 1", "before release, ready 1",
                                               "release, ready 0", "dialog, frames 1", "finish, crashed 1"}
                    : std::vector<std::string>{"map", "wait, ready 1", "release, ready 0", "finish, crashed 0"};
        EXPECT_EQ(events, expected);
    }
}

TEST(CrashHandler, SettingsReachTheActionsBeforeTheLink) {
    std::vector<std::string> events;
    zrCrashHandlerActions actions = recordingActions(events);
    zrCrashSettings seen;
    actions.configure = [&](const zrCrashSettings& settings) {
        seen = settings;
        events.push_back("configure");
    };
    // With -force no link is used, so configure is followed directly by the dialog. The dialog
    // action is called although noDialog is set: acting on that setting is left to the actions.
    EXPECT_EQ(runCrashHandler({"KelCrashHandler", "-force", "--no-dialog", "--report-dir", "/farm",
                               "--upload", "http://127.0.0.1:1/submit"},
                              actions),
              kExitLinkDone);
    EXPECT_EQ(events, (std::vector<std::string>{"configure", "dialog, frames 0"}));
    EXPECT_TRUE(seen.noDialog);
    EXPECT_EQ(seen.reportDirectory, "/farm");
    EXPECT_EQ(seen.uploadUrl, "http://127.0.0.1:1/submit");
}

TEST(CrashHandler, ReportThatFailsStillReleasesTheClient) {
    std::vector<std::string> events;
    FakeLink link(events, true);
    zrCrashHandlerActions actions = recordingActions(events);
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit the action's signature.
    actions.runReport = [](const zrCrashLinkRecord&) -> std::vector<zrStackEntry> {
        throw std::length_error("a minidump is limited to 4 GiB");
    };
    DiagnosticCapture diagnostics;
    EXPECT_EQ(runLinkPath(link, actions), kExitLinkDone);
    // The exception must not get past the release, or the client would go on waiting. The dialog
    // then opens with no frames.
    EXPECT_EQ(events, (std::vector<std::string>{"map", "wait, ready 1", "release, ready 0", "dialog, frames 0"}));
    EXPECT_EQ(diagnostics.text(), "The crash report failed: a minidump is limited to 4 GiB\n");
}

TEST(CrashHandler, ClientThatDidNotCrashIsReleasedOnce) {
    std::vector<std::string> events;
    // A frame left from before shows that the trace is emptied even when no report runs to replace
    // it.
    crashTrace().frames = {{"stale", "frame", 0, "", 0, false}};
    FakeLink link(events, false);
    EXPECT_EQ(runLinkPath(link, recordingActions(events)), kExitLinkDone);
    EXPECT_EQ(events, (std::vector<std::string>{"map", "wait, ready 1", "release, ready 0"}));
    EXPECT_TRUE(crashTrace().frames.empty());
}

TEST(CrashHandler, RefusedRecordIsReleasedWithoutReportOrDialog) {
    std::vector<std::string> events;
    crashTrace().frames = {{"stale", "frame", 0, "", 0, false}};
    // The client did crash here, so it is the refusal alone that keeps the report and the dialog
    // away.
    FakeLink link(events, true);
    link.refused = "The crash link record names the crash handler's own process 7; nothing is reported\n";
    DiagnosticCapture diagnostics;
    EXPECT_EQ(runLinkPath(link, recordingActions(events)), kExitLinkDone);
    EXPECT_EQ(events, (std::vector<std::string>{"map", "wait, ready 1", "release, ready 0"}));
    EXPECT_EQ(diagnostics.text(), link.refused);
    EXPECT_TRUE(crashTrace().frames.empty());
}

TEST(CrashHandler, CutStackIsKeptForTheDialogAndTheReport) {
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut);
        std::vector<std::string> events;
        FakeLink link(events, true);
        zrCrashHandlerActions actions = recordingActions(events);
        // Returns a whole trace with its cut flag, where the other tests return plain frames.
        actions.runReport = [cut](const zrCrashLinkRecord&) {
            return zrCrashTrace({{"client", "recurse(int)", 4, "", 0, false}}, cut);
        };
        EXPECT_EQ(runLinkPath(link, actions), kExitLinkDone);
        EXPECT_EQ(crashTrace().cut, cut);
        // Comparing with cut covers both rounds: the closing sentence has to be there when the
        // stack was cut and absent when it was not.
        EXPECT_EQ(crashReportText().ends_with("\nLevel 00: client!recurse(int)\nThe stack was cut after 1 frames."), cut);
    }
    crashTrace() = {};
}

TEST(CrashHandler, MissingSectionEndsWithoutUsingTheRecord) {
    std::vector<std::string> events;
    FakeLink link(events, true, false);
    EXPECT_EQ(runLinkPath(link, recordingActions(events)), kExitNoSection);
    // Neither a wait nor a release follows, as both would work with a record that was never
    // mapped.
    EXPECT_EQ(events, (std::vector<std::string>{"map"}));
}

TEST(CrashHandler, ForcedDialogAndManualStart) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> events;
    };
    // A single argument other than -force is taken as a link name, as the next test shows. No
    // argument and two arguments both count as a start by hand.
    const Case cases[] = {
        {{"KelCrashHandler", "-force"}, kExitLinkDone, {"dialog, frames 0"}},
        {{"KelCrashHandler"}, kExitManualStart, {"manual start"}},
        {{"KelCrashHandler", "a", "b"}, kExitManualStart, {"manual start"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        std::vector<std::string> events;
        EXPECT_EQ(runCrashHandler(c.arguments, recordingActions(events)), c.exitCode);
        EXPECT_EQ(events, c.events);
    }
}

TEST(CrashHandler, SemaphoreThatCannotBeCreatedEndsWithCode3) {
    std::vector<std::string> events;
    DiagnosticCapture diagnostics;
    // Too long for a POSIX name, and in an object directory that Windows lacks.
    const std::string unusable = "NoSuchDirectory\\" + std::string(300, 'k');
    EXPECT_EQ(runCrashHandler({"KelCrashHandler", unusable}, recordingActions(events)), kExitNoSemaphore);
    // The failure comes before the first action, so not even the manual start message appears.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(diagnostics.text().ends_with("kOS_qmError (-1)\n")) << diagnostics.text();
}

}  // namespace

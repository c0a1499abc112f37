#include "dpi_awareness.h"

#include "result_code.h"
#include "status_log.h"

#include <gtest/gtest.h>

namespace {
struct Line {
    std::string text;
    uint32_t colour;
    friend bool operator==(const Line&, const Line&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Line& line) {
        return out << '"' << line.text << "\" " << std::hex << line.colour;
    }
};

// The debug log's lines posted by one set-up (after a marker line).
std::vector<Line> runAndCollect(const zrDpiSetupCalls& calls) {
    zrStatusLog& log = *zrStatusLog::FindOrCreateLog("zorvandbg.log");
    log.PostText(kLogWhite, "-- test marker --");
    runDpiSetup(calls);
    std::vector<Line> lines;
    const auto& texts = log.Lines();
    const auto& colours = log.Colours();
    size_t i = texts.size();
    while (i > 0 && texts[i - 1] != "-- test marker --")
        --i;
    for (; i < texts.size(); ++i)
        lines.push_back({texts[i], colours[i]});
    return lines;
}

std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

struct FakeSystem {
    bool hasContext = false;
    int32_t contextResult = 0;
    bool hasAwareness = false;
    uint32_t awarenessResult = 0;
    bool systemAwareResult = false;
    uint32_t lastError = 5;
    std::vector<std::string> calls;

    zrDpiSetupCalls entryPoints() {
        zrDpiSetupCalls entry;
        if (hasContext)
            entry.setProcessDpiAwarenessContext = [this](intptr_t context) {
                calls.push_back("context " + std::to_string(context));
                return contextResult;
            };
        if (hasAwareness)
            entry.setProcessDpiAwareness = [this](int32_t awareness) {
                calls.push_back("awareness " + std::to_string(awareness));
                return awarenessResult;
            };
        entry.setProcessDpiAware = [this] {
            calls.push_back("system");
            return systemAwareResult;
        };
        entry.lastError = [this] { return lastError; };
        return entry;
    }
};

const std::string kBegin = "--- Begin DPI Awareness ---";
const std::string kEnd = "--- End DPI Awareness ---";
const std::string kNoV2 = "Per Monitor v2 isn't supported on this OS.";
}  // namespace

TEST(DpiAwareness, FallsBackFromTheNewestAwareness) {
    const std::string denied = withoutLineEnd(fmt::format("{}", resultCodeFromError(5)));
    const std::string eInvalidArg = withoutLineEnd(fmt::format("{}", qmResultCode{0x80070057}));
    struct SetupCase {
        const char* name;
        FakeSystem system;
        std::vector<std::string> calls;
        std::vector<Line> lines;
    };
    const std::vector<SetupCase> cases = {
        {"v2 accepted", {true, 1}, {"context -4"}, {{kBegin, kLogWhite}, {"Using Per Monitor v2", kLogGreen}, {kEnd, kLogWhite}}},
        {"v1 only",
         {false, 0, true, 0},
         {"awareness 2"},
         {{kBegin, kLogWhite}, {kNoV2, kLogYellow}, {"Using Per Monitor V1", kLogGreen}, {kEnd, kLogWhite}}},
        {"neither",
         {false, 0, false, 0, true},
         {"system"},
         {{kBegin, kLogWhite}, {kNoV2, kLogYellow}, {"Using System DPI Awareness", kLogGreen}, {kEnd, kLogWhite}}},
        {"all refuse",
         {true, 0, true, 0x80070057, false, 5},
         {"context -4", "awareness 2", "system"},
         {{kBegin, kLogWhite},
          {"Failed to set DPI Awareness Per Monitor v2: " + denied, kLogRed},
          {"Failed to set DPI Awareness Per Monitor v1: " + eInvalidArg, kLogRed},
          {"Failed to set System DPI Awareness: " + denied, kLogRed},
          {kEnd, kLogWhite}}},
        {"v2 refused, v1 accepted with a positive code",
         {true, 0, true, 1, false, 5},
         {"context -4", "awareness 2"},
         {{kBegin, kLogWhite},
          {"Failed to set DPI Awareness Per Monitor v2: " + denied, kLogRed},
          {"Using Per Monitor V1", kLogGreen},
          {kEnd, kLogWhite}}},
        {"v2 returns neither 0 nor 1",
         {true, 2, false, 0, true, 0xA0B1C2D3},
         {"context -4", "system"},
         {{kBegin, kLogWhite},
          {"Failed to set DPI Awareness Per Monitor v2: unknown HRRESULT 0xa0b1c2d3", kLogRed},
          {"Using System DPI Awareness", kLogGreen},
          {kEnd, kLogWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system = c.system;
        std::vector<Line> lines = runAndCollect(system.entryPoints());
        for (auto& line : lines)
            line.text = withoutLineEnd(line.text);
        EXPECT_EQ(system.calls, c.calls);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(DpiAwareness, TheProcessRecordRunsTheSetupOnce) {
    zrStatusLog& log = *zrStatusLog::FindOrCreateLog("zorvandbg.log");
    log.PostText(kLogWhite, "-- before the record --");
    zrDpiFunctions& functions = zrDpiFunctions::Instance();
    EXPECT_EQ(&zrDpiFunctions::Instance(), &functions);

    std::vector<std::string> lines;
    for (auto it = log.Lines().rbegin(); it != log.Lines().rend() && *it != "-- before the record --"; ++it)
        lines.insert(lines.begin(), *it);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), kBegin);
    EXPECT_EQ(lines.back(), kEnd);
    // What the log says agrees with the entry points the system offers.
    const bool hasV2 = functions.Entry(kSetProcessDpiAwarenessContext) != nullptr;
    if (hasV2)
        EXPECT_NE(lines[1].find("Per Monitor v2"), std::string::npos) << lines[1];
    else
        EXPECT_EQ(lines[1], kNoV2);
    EXPECT_EQ(functions.Entry(kDpiEntryCount), nullptr);
}

TEST(DpiAwareness, EntryTableInLoadingOrder) {
    EXPECT_STREQ(kDpiEntryNames[0].entryPoint, "AdjustWindowRectExForDpi");
    EXPECT_STREQ(kDpiEntryNames[kGetDpiForMonitor].library, "shcore");
    EXPECT_STREQ(kDpiEntryNames[kSetProcessDpiAwareness].entryPoint, "SetProcessDpiAwareness");
    EXPECT_STREQ(kDpiEntryNames[kSetProcessDpiAwareness].library, "shcore");
    EXPECT_STREQ(kDpiEntryNames[kSetProcessDpiAwarenessContext].entryPoint, "SetProcessDpiAwarenessContext");
    EXPECT_STREQ(kDpiEntryNames[kSetProcessDpiAwarenessContext].library, "user32");
    size_t shcore = 0;
    for (const auto& entry : kDpiEntryNames)
        shcore += std::string(entry.library) == "shcore";
    EXPECT_EQ(shcore, 2u);
}

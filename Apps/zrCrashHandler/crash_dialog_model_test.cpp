#include "crash_dialog_model.h"

#include <gtest/gtest.h>

namespace {

const zrStackEntry kWithLine = {"game.exe", "Door::open", 0x10, "C:\\src\\door.cpp", 42, true};
const zrStackEntry kFileOnly = {"game.exe", "Lamp::on", 0x8, "C:\\src\\lamp.cpp", 0, false};
const zrStackEntry kOffsetOnly = {"util.dll", "spawnPoint", 0x1A, "", 0, false};
const zrStackEntry kAddressOnly = {"", "0x00001000 (process space)", 0, "", 0, false};

using Columns = std::vector<zrCrashListColumn>;
using Row = std::vector<std::string>;

TEST(CrashDialogModel, ColumnsFollowWhatTheFramesHave) {
    struct Case {
        const char* name;
        std::vector<zrStackEntry> frames;
        Columns columns;
    };
    const Case cases[] = {
        {"no frames", {}, {{"Level", 50, 0}, {"Symbol Name", 310, 1}}},
        {"addresses only", {kAddressOnly}, {{"Level", 50, 0}, {"Symbol Name", 310, 1}}},
        {"files and lines, no offset column even for frames without a line",
         {kWithLine, kOffsetOnly},
         {{"Level", 50, 0}, {"Symbol Name", 220, 1}, {"File", 90, 2}, {"Line", 50, 3}}},
        {"offsets without files", {kOffsetOnly, kAddressOnly},
         {{"Level", 50, 0}, {"Symbol Name", 270, 1}, {"Offset", 90, 2}}},
        {"files and offsets without lines", {kFileOnly, kOffsetOnly},
         {{"Level", 50, 0}, {"Symbol Name", 180, 1}, {"File", 90, 2}, {"Offset", 90, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crashListColumns(c.frames), c.columns);
    }
}

TEST(CrashDialogModel, RowsHoldTheCellsOfEachSubItem) {
    struct Case {
        const char* name;
        std::vector<zrStackEntry> frames;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"files and lines", {kWithLine, kOffsetOnly},
         {{"0", "game.exe!Door::open", "door.cpp", "42"}, {"1", "util.dll!spawnPoint", "", ""}}},
        {"offsets only when no frame has a line", {kOffsetOnly, kAddressOnly},
         {{"0", "util.dll!spawnPoint", "+0000001A", ""}, {"1", "0x00001000 (process space)", "+00000000", ""}}},
        {"offset after the file", {kFileOnly},
         {{"0", "game.exe!Lamp::on", "lamp.cpp", "+00000008"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crashListRows(c.frames), c.rows);
    }
}

TEST(CrashDialogModel, OffsetsHaveAtLeastEightUpperCaseDigits) {
    const zrStackEntry big = {"m", "f", 0x123456789ABCull, "", 0, false};
    EXPECT_EQ(crashListRows({big})[0][2], "+123456789ABC");
}

TEST(CrashDialogModel, ReportIsFencedByBackTicks) {
    EXPECT_EQ(fencedReportText("line one\nStack Trace:\n"), "```\nline one\nStack Trace:\n\n```");
}

}  // namespace

#include "crash_dialog_qt.h"

#include "crash_dialog_model.h"
#include "crash_report.h"
#include "system_info.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLinkButton>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "crash_dialog_qt_test";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

struct Column {
    std::string heading;
    int width;
    friend bool operator==(const Column&, const Column&) = default;
};

std::vector<Column> columnsOf(QTreeWidget* list) {
    std::vector<Column> columns;
    for (int c = 0; c < list->columnCount(); ++c)
        columns.push_back({list->headerItem()->text(c).toStdString(), list->columnWidth(c)});
    return columns;
}

std::vector<std::vector<std::string>> cellsOf(QTreeWidget* list) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < list->columnCount(); ++c) row.push_back(list->topLevelItem(r)->text(c).toStdString());
        rows.push_back(row);
    }
    return rows;
}

TEST(CrashDialog, EmptyListShowsLevelAndSymbolName) {
    app();
    zrCrashDialog dialog({});
    EXPECT_EQ(columnsOf(dialog.frameList()), (std::vector<Column>{{"Level", 50}, {"Symbol Name", 310}}));
    EXPECT_EQ(dialog.frameList()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.productLabel()->text().toStdString(), productString());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
}

TEST(CrashDialog, FramesFillTheirColumns) {
    app();
    const std::vector<zrStackEntry> frames = {{"zrCrashDemoClient", "writeThroughNull()", 7, "/src/demo/client.cpp", 12, true},
                                              {"libc.so.6", "abort", 0x22, "", 0, false},
                                              {"", "0x00001000 (process space)", 0, "", 0, false}};
    zrCrashDialog dialog(frames);
    EXPECT_EQ(columnsOf(dialog.frameList()),
              (std::vector<Column>{{"Level", 50}, {"Symbol Name", 220}, {"File", 90}, {"Line", 50}}));
    EXPECT_EQ(cellsOf(dialog.frameList()),
              (std::vector<std::vector<std::string>>{{"0", "zrCrashDemoClient!writeThroughNull()", "client.cpp", "12"},
                                                     {"1", "libc.so.6!abort", "", ""},
                                                     {"2", "0x00001000 (process space)", "", ""}}));
}

TEST(CrashDialog, OffsetColumnWithoutLines) {
    app();
    zrCrashDialog dialog({{"util.so", "spawnPoint", 0x1A, "", 0, false}});
    EXPECT_EQ(columnsOf(dialog.frameList()),
              (std::vector<Column>{{"Level", 50}, {"Symbol Name", 270}, {"Offset", 90}}));
    EXPECT_EQ(cellsOf(dialog.frameList()),
              (std::vector<std::vector<std::string>>{{"0", "util.so!spawnPoint", "+0000001A"}}));
}

TEST(CrashDialog, CopyPutsTheFencedReportOnTheClipboard) {
    app();
    crashFrames() = {{"client", "demoDepth1(int)", 4, "/src/client.cpp", 3, true}};
    zrCrashDialog dialog(crashFrames());
    QApplication::clipboard()->clear();
    dialog.copyButton()->click();
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied, "```\n" + crashReportText() + "\n```");
    EXPECT_TRUE(copied.ends_with("Stack Trace:\nLevel 00: client!demoDepth1(int) (File: client.cpp:3)\n```"));
    crashFrames().clear();
}

TEST(CrashDialog, ButtonsCarryTheirTextsAndCloseEndsTheDialog) {
    app();
    zrCrashDialog dialog({});
    EXPECT_EQ(dialog.copyButton()->text().toStdString(), kCopyToClipboardText);
    EXPECT_EQ(dialog.closeButton()->text().toStdString(), kCloseWindowText);
    dialog.show();
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { ++finished; });
    dialog.closeButton()->click();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace

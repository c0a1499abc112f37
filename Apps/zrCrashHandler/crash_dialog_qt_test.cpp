/*
 * Exercises the Qt crash dialog: what the frame list shows, how a wide symbol cell is cut, what
 * the links do, and how closing behaves with and without a report to send. Each test first calls
 * app(), because widgets and font metrics need a QApplication, and then looks at results through
 * the dialog's public accessors. Column widths depend on layout, so some checks read them before
 * show() and others after events have run. The upload tests click Close Window and, where a send
 * is running, poll with waitUntil.
 */
#include "crash_dialog_qt.h"

#include "crash_dialog_model.h"
#include "crash_report.h"
#include "system_info.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QClipboard>
#include <QCommandLinkButton>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Built on the first call and shared from then on, since Qt allows one application object per
// process. The argument count and array are static too, because QApplication refers to them for as
// long as it lives.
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

// The list as it is laid out once shown: the Symbol Name column takes what
// the others leave, and together they fill the list's width.
void expectColumnsFillTheList(zrCrashDialog& dialog, int symbolWidthAtLeast) {
    dialog.show();
    QApplication::processEvents();
    QTreeWidget* list = dialog.frameList();
    int total = 0;
    for (int c = 0; c < list->columnCount(); ++c) total += list->columnWidth(c);
    // The viewport is the list without its frame, so equality rules out both an empty strip on the
    // right and columns that need scrolling.
    EXPECT_EQ(total, list->viewport()->width());
    EXPECT_GE(list->columnWidth(1), symbolWidthAtLeast);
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
    expectColumnsFillTheList(dialog, 310);
    EXPECT_EQ(columnsOf(dialog.frameList()),
              (std::vector<Column>{{"Level", 50}, {"Symbol Name", dialog.frameList()->viewport()->width() - 50}}));
    EXPECT_EQ(dialog.frameList()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.productLabel()->text().toStdString(), productString());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
}

TEST(CrashDialog, FramesFillTheirColumns) {
    app();
    // One frame with a source line, one without, and one without a module. A single source line is
    // enough to bring the File and Line columns, and the offsets 7 and 0x22 then appear nowhere.
    const std::vector<zrStackEntry> frames = {{"zrCrashDemoClient", "writeThroughNull()", 7, "/src/demo/client.cpp", 12, true},
                                              {"libc.so.6", "abort", 0x22, "", 0, false},
                                              {"", "0x00001000 (process space)", 0, "", 0, false}};
    zrCrashDialog dialog(frames);
    // Read before show(), so these are starting widths; the check after layout lets Symbol Name
    // grow beyond 220 but holds the other three to the same values.
    EXPECT_EQ(columnsOf(dialog.frameList()),
              (std::vector<Column>{{"Level", 50}, {"Symbol Name", 220}, {"File", 90}, {"Line", 50}}));
    EXPECT_EQ(cellsOf(dialog.frameList()),
              (std::vector<std::vector<std::string>>{{"0", "zrCrashDemoClient!writeThroughNull()", "client.cpp", "12"},
                                                     {"1", "libc.so.6!abort", "", ""},
                                                     {"2", "0x00001000 (process space)", "", ""}}));
    expectColumnsFillTheList(dialog, 220);
    EXPECT_EQ(dialog.frameList()->columnWidth(0), 50);
    EXPECT_EQ(dialog.frameList()->columnWidth(2), 90);
    EXPECT_EQ(dialog.frameList()->columnWidth(3), 50);
}

TEST(CrashDialog, CutStackEndsWithARowThatSaysSo) {
    app();
    // The extra row leaves Level empty, so it cannot be taken for a frame, and its count is that
    // of the one frame passed in.
    zrCrashDialog dialog({{"client", "recurse(int)", 4, "/src/client.cpp", 9, true}}, true);
    EXPECT_EQ(cellsOf(dialog.frameList()),
              (std::vector<std::vector<std::string>>{{"0", "client!recurse(int)", "client.cpp", "9"},
                                                     {"", "The stack was cut after 1 frames.", "", ""}}));
}

// Long module names give way to the function they hold.
TEST(CrashDialog, SymbolCellKeepsTheFunctionWhenItMustBeCut) {
    app();
    const QFontMetrics metrics(QApplication::font());
    const QString module = QStringLiteral("_ctypes.cpython-311-x86_64-linux-gnu.so");
    const QString text = module + QStringLiteral("!_ctypes_callproc");
    const int full = metrics.horizontalAdvance(text);
    const int function = metrics.horizontalAdvance(QStringLiteral("!_ctypes_callproc"));
    struct Case {
        const char* name;
        int width;
        QString text;
        int moduleLength;
    };
    // The widths derive from measured text, so the cases do not depend on the machine's font. The
    // second leaves the module just the room of "_ct…so"; the third is one pixel short of the
    // function, so the module goes entirely and the function is cut too. The last has module
    // length 0 and is cut like a function.
    const Case cases[] = {
        {"fits", full, text, int(module.size())},
        {"module cut", function + metrics.horizontalAdvance(QStringLiteral("_ct…so")), text, int(module.size())},
        {"no room for the module", function - 1, text, int(module.size())},
        {"no module", full / 2, QStringLiteral("0x00001000 (process space)"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = elideSymbolCell(c.text, c.moduleLength, metrics, c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
        if (c.width >= full) EXPECT_EQ(shown, c.text);
        else if (c.moduleLength > 0 && c.width > function) {
            EXPECT_TRUE(shown.endsWith(QStringLiteral("!_ctypes_callproc"))) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("_c"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        } else if (c.moduleLength > 0) {
            // Module and function both begin with "_ctypes"; the eighth character, an underscore
            // here but a dot in the module, proves that the function is what remains.
            EXPECT_TRUE(shown.startsWith(QStringLiteral("_ctypes_c"))) << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("0x0000"))) << shown.toStdString();
        }
    }
}

TEST(CrashDialog, OffsetColumnWithoutLines) {
    app();
    // No frame has a source line, so one Offset column stands in place of File and Line, and 0x1A
    // is written with eight hexadecimal digits.
    zrCrashDialog dialog({{"util.so", "spawnPoint", 0x1A, "", 0, false}});
    EXPECT_EQ(columnsOf(dialog.frameList()),
              (std::vector<Column>{{"Level", 50}, {"Symbol Name", 270}, {"Offset", 90}}));
    EXPECT_EQ(cellsOf(dialog.frameList()),
              (std::vector<std::vector<std::string>>{{"0", "util.so!spawnPoint", "+0000001A"}}));
    expectColumnsFillTheList(dialog, 270);
}

TEST(CrashDialog, CopyPutsTheFencedReportOnTheClipboard) {
    app();
    // The report text comes from the global trace while the dialog shows the frames handed to it,
    // so both get the same frame.
    crashTrace().frames = {{"client", "demoDepth1(int)", 4, "/src/client.cpp", 3, true}};
    zrCrashDialog dialog(crashTrace().frames);
    QApplication::clipboard()->clear();
    dialog.copyButton()->click();
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied, "```\n" + crashReportText() + "\n```");
    EXPECT_TRUE(copied.ends_with("Stack Trace:\nLevel 00: client!demoDepth1(int) (File: client.cpp:3)\n```"));
    // The trace outlives the test. A failed EXPECT does not leave the function, so this reset is
    // still reached and later tests do not inherit the frame.
    crashTrace() = {};
}

TEST(CrashDialog, ButtonsCarryTheirTextsAndCloseEndsTheDialog) {
    app();
    zrCrashDialog dialog({});
    EXPECT_EQ(dialog.copyButton()->text().toStdString(), kCopyToClipboardText);
    EXPECT_EQ(dialog.closeButton()->text().toStdString(), kCloseWindowText);
    dialog.show();
    // A count, not a flag, so that finishing twice would fail. No events are processed after the
    // click, so closing has to happen within it.
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { ++finished; });
    dialog.closeButton()->click();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(dialog.isVisible());
}

// Processes events until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before any event is processed and once more after the loop, so one
    // that becomes true just at the limit still counts.
    while (!condition() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Without a crash server the dialog is as it always was.
TEST(CrashDialogUpload, NothingToSendNothingShown) {
    app();
    zrCrashDialog dialog({});
    dialog.offerUpload({});
    EXPECT_EQ(dialog.doNotSendBox(), nullptr);
    EXPECT_EQ(dialog.uploadStatus(), nullptr);
}

// Closing sends the report: the links wait while "Sending report…" shows,
// then the outcome shows and the dialog closes.
TEST(CrashDialogUpload, CloseSendsAndShowsTheOutcome) {
    app();
    for (const std::string outcome : {"Report sent: bp-42", "Report kept, will be sent later"}) {
        SCOPED_TRACE(outcome);
        // Holds the sender back until the waiting state has been checked. The click must return
        // while send() still loops here, so sending has to run on another thread, hence the
        // atomics. These variables are declared before the dialog and so outlive it, as the
        // callbacks refer to them.
        std::atomic<bool> release{false};
        std::atomic<int> sends{0};
        bool discarded = false;
        zrCrashDialog dialog({});
        const int unchangedHeight = dialog.height();
        dialog.offerUpload({[&] {
                                ++sends;
                                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                return outcome;
                            },
                            [&] { discarded = true; }});
        ASSERT_NE(dialog.doNotSendBox(), nullptr);
        EXPECT_EQ(dialog.doNotSendBox()->text(), "Do not send this report");
        EXPECT_FALSE(dialog.doNotSendBox()->isChecked());
        EXPECT_GT(dialog.height(), unchangedHeight);
        dialog.show();
        dialog.closeButton()->click();
        // The send cannot have ended yet, as release is still false, so these checks see the
        // waiting state without a race.
        EXPECT_EQ(dialog.uploadStatus()->text().toStdString(), "Sending report\u2026");
        EXPECT_FALSE(dialog.closeButton()->isEnabled());
        EXPECT_TRUE(dialog.isVisible());
        release = true;
        EXPECT_TRUE(waitUntil([&] { return dialog.uploadStatus()->text().toStdString() == outcome; }));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(sends, 1);
        EXPECT_FALSE(discarded);
    }
}

TEST(CrashDialogUpload, TickedBoxSendsNothing) {
    app();
    int sends = 0;
    bool discarded = false;
    zrCrashDialog dialog({});
    dialog.offerUpload({[&] {
                            ++sends;
                            return std::string("Report sent: x");
                        },
                        [&] { discarded = true; }});
    dialog.show();
    dialog.doNotSendBox()->setChecked(true);
    // With the box ticked the dialog closes within the click, without the pause for an outcome,
    // and the discard callback runs in place of the send.
    dialog.closeButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(sends, 0);
    EXPECT_TRUE(discarded);
}

}  // namespace

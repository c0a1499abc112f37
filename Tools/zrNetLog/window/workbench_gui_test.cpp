// The window as an analyst's workbench, on the real widgets: logs opened from
// the command line, by a drop, as a folder and from the Recent menu; one
// timeline of several logs; the display filter; the export of what is shown.
#include "window/zrnetlog_gui.h"

#include "analysis/log_inputs.h"
#include "testing/filter_cases.h"
#include "testing/pairing_fixture.h"
#include "testing/payload_builder.h"
#include "testing/window_fixture.h"
#include "testing/window_helpers.h"
#include "window/viewer_command_line.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace {

using namespace window_testing;

std::vector<uint8_t> gateKeeperRequest(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId); }
std::vector<uint8_t> gateKeeperReply(uint32_t transId) {
    return PayloadBuilder().u16(2).u32(transId).netString("10.1.2.3");
}

QLineEdit* filterField(zrNetLogGUI& window) { return window.findChild<QLineEdit*>("filterText"); }
QLabel* filterStatus(zrNetLogGUI& window) { return window.findChild<QLabel*>("filterStatus"); }

QAction* menuAction(zrNetLogGUI& window, const QString& text) {
    for (QAction* action : window.menuBar()->findChildren<QAction*>())
        if (action->text() == text) return action;
    return nullptr;
}

QMenu* recentMenu(zrNetLogGUI& window) {
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        if (menu->title() == "&Recent") return menu;
    return nullptr;
}

// The texts of the top lines the view shows, in order.
std::vector<QString> shownTops(zrNetLogGUI& window) {
    std::vector<QString> tops;
    for (uint64_t i = 0; i < window.displayed()->messageCount(); ++i) tops.push_back(window.displayed()->topLine(i).text);
    return tops;
}

class Workbench : public Window {
protected:
    QString writeStamped(const QString& name, const std::vector<StampedEntry>& entries) {
        writeStampedLog(workDir.filePath(name), entries);
        return workDir.filePath(name);
    }
    // A capture folder of sample traffic of every protocol.
    QString writeCaptureFolder(const QString& name, uint64_t bytesPerLog) {
        QDir(workDir.path()).mkpath(name);
        const char* names[] = {"GateKeeper.log", "Auth.log", "Game.log"};
        for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
            writeSample(name + "/" + names[protocolIndex], protocolIndex, bytesPerLog, 40 + protocolIndex);
        return workDir.filePath(name);
    }
    static void waitForLoads(zrNetLogGUI& window) {
        ASSERT_TRUE(processEventsUntil([&] { return !window.isLoading(); }));
        QCoreApplication::processEvents();
    }
    static void applyFilter(zrNetLogGUI& window, const QString& text) {
        filterField(window)->setText(text);
        window.onApplyFilter();
        ASSERT_TRUE(processEventsUntil([&] { return !window.isFiltering(); }));
    }
};

using Opening = Workbench;
using Timeline = Workbench;
using FilterBar = Workbench;
using Export = Workbench;

TEST(ViewerCommandLine, ReadsTheProtocolThePathsAndWhatIsWrong) {
    struct Case {
        QStringList arguments;
        std::optional<int> protocol;
        QStringList paths;
        bool help;
        QString problem;
    };
    const Case cases[] = {
        {{}, std::nullopt, {}, false, ""},
        {{"Game.log", "capture"}, std::nullopt, {"Game.log", "capture"}, false, ""},
        {{"--protocol", "auth", "a.txt"}, kAuth, {"a.txt"}, false, ""},
        {{"--protocol=game", "x"}, kGame, {"x"}, false, ""},
        {{"--", "--protocol"}, std::nullopt, {"--protocol"}, false, ""},
        {{"-h"}, std::nullopt, {}, true, ""},
        {{"--help", "a.log"}, std::nullopt, {"a.log"}, true, ""},
        {{"--protocol"}, std::nullopt, {}, false, "--protocol needs a protocol name: gatekeeper, auth or game"},
        {{"--protocol", "chat"}, std::nullopt, {}, false, "unknown protocol 'chat': give gatekeeper, auth or game"},
        {{"--verbose"}, std::nullopt, {}, false, "unknown option '--verbose'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ViewerCommandLine commandLine = parseViewerCommandLine(c.arguments);
        EXPECT_EQ(commandLine.protocol, c.protocol);
        EXPECT_EQ(commandLine.paths, c.paths);
        EXPECT_EQ(commandLine.help, c.help);
        EXPECT_EQ(commandLine.problem, c.problem);
    }
}

// zrNetLog DIRECTORY shows the folder's logs as one timeline, as
// zrNetLogDump --time-order prints them.
TEST_F(Opening, TheCommandLineLoadsAFolderAsOneTimeline) {
    const QString folder = writeCaptureFolder("capture", 30000);
    zrNetLogGUI window;
    window.show();
    applyViewerCommandLine(window, parseViewerCommandLine({folder}));
    ASSERT_TRUE(processEventsUntil([&] { return window.model()->messageCount() > 0; }));
    waitForLoads(window);
    EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({"--time-order", folder}));
    EXPECT_EQ(window.recentPaths(), QStringList{QFileInfo(folder).absoluteFilePath()});
}

TEST_F(Opening, ACommandLineThatCannotBeReadSaysSoInABox) {
    zrNetLogGUI window;
    window.show();
    BoxCatcher catcher;
    applyViewerCommandLine(window, parseViewerCommandLine({"--protocol", "chat", "Game.log"}));
    ASSERT_TRUE(processEventsUntil([&] { return !catcher.boxes.empty(); }));
    EXPECT_EQ(catcher.boxes[0].text, "zrNetLog: unknown protocol 'chat': give gatekeeper, auth or game");
    EXPECT_EQ(window.model()->messageCount(), 0u);
}

// One file keeps the order of its button's load; several files, or a folder
// holding one log, make one timeline of both directions.
TEST_F(Opening, OneFileKeepsTheOrderOfItsButtonSeveralFilesAreOneTimeline) {
    const QString gate = writeSample("GateKeeper.log", kGateKeeper, 20000, 3);
    const QString auth = writeSample("Auth.log", kAuth, 20000, 4);
    {
        zrNetLogGUI window;
        window.openPaths({gate});
        waitForLoads(window);
        EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({gate}));
    }
    {
        zrNetLogGUI window;
        window.openPaths({auth, gate});
        waitForLoads(window);
        EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({"--time-order", auth, gate}));
    }
    {
        // A file of any name, with the protocol given.
        const QString odd = workDir.filePath("session-7.txt");
        QFile::copy(auth, odd);
        zrNetLogGUI window;
        window.openPaths({odd}, kAuth);
        waitForLoads(window);
        EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({"--protocol", "auth", odd}));
    }
}

// The timeline's rule is the dump's: each stream's stamps unwrapped (the
// clock wraps after 2^32 units of 100 ns), equal stamps in the order of the
// streams (the files in protocol order, client-to-server first).
TEST_F(Timeline, EqualAndWrappedStampsComeInTheDumpsOrder) {
    writeStamped("t/GateKeeper.log", {{0, 10000, gateKeeperRequest(1)},
                                      {1, 10000, gateKeeperReply(1)},
                                      {0, 4294960000u, gateKeeperRequest(2)},
                                      {0, 50000, gateKeeperRequest(3)},
                                      {1, 200000, gateKeeperReply(3)}});
    writeStamped("t/Auth.log", {{1, 10000, authPingPayload(7)}, {0, 10000, authPingPayload(7)},
                                {0, 3000000000u, authPingPayload(8)}, {1, 70000, authPingPayload(8)}});
    zrNetLogGUI window;
    window.openPaths({workDir.filePath("t")});
    waitForLoads(window);
    EXPECT_EQ(shownTops(window), (std::vector<QString>{
                                     "00000.001 --> Cli2GateKeeper_AuthSrvIpAddressRequest",
                                     "00000.001 <-- GateKeeper2Cli_AuthSrvIpAddressReply",
                                     "00000.001 --> Cli2Auth_PingRequest",
                                     "00000.001 <-- Auth2Cli_PingReply",
                                     "00000.007 <-- Auth2Cli_PingReply",
                                     "00000.020 <-- GateKeeper2Cli_AuthSrvIpAddressReply",
                                     "00300.000 --> Cli2Auth_PingRequest",
                                     "00429.496 --> Cli2GateKeeper_AuthSrvIpAddressRequest",
                                     "00000.005 --> Cli2GateKeeper_AuthSrvIpAddressRequest",
                                 }));
    EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({"--time-order", workDir.filePath("t")}));
}

TEST_F(Opening, DroppedFilesAndFoldersLoadAsTheyWouldFromTheCommandLine) {
    const QString folder = writeCaptureFolder("dropped", 15000);
    const QString single = writeSample("Game.log", kGame, 15000, 9);
    zrNetLogGUI window;
    window.show();
    const auto drop = [&](const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        ASSERT_TRUE(processEventsUntil([&] { return window.isLoading() || window.model()->messageCount() > 0; }));
        waitForLoads(window);
    };
    drop({single});
    EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({single}));
    window.onClear();
    drop({folder});
    EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({"--time-order", folder}));
    // Text that is no file is not taken.
    QMimeData text;
    text.setText("Game.log");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(Opening, TheFileMenuOpensACaptureFolder) {
    const QString folder = writeCaptureFolder("menu", 15000);
    zrNetLogGUI window;
    QString askedTitle;
    window.setFolderChooser([&](QWidget*, const QString& title) {
        askedTitle = title;
        return folder;
    });
    QAction* open = menuAction(window, "Open Capture &Folder...");
    ASSERT_NE(open, nullptr);
    open->trigger();
    waitForLoads(window);
    EXPECT_EQ(askedTitle, "Open Capture Folder");
    EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({"--time-order", folder}));
}

// What cannot be opened is said in one box, and the rest loads.
TEST_F(Opening, WhatCannotBeOpenedIsSaidAndTheRestLoads) {
    const QString good = writeSample("Auth.log", kAuth, 5000, 2);
    QDir(workDir.path()).mkpath("empty-folder");
    const QString odd = writeSample("notes.txt", kAuth, 100, 2);
    zrNetLogGUI window;
    BoxCatcher catcher;
    window.openPaths({workDir.filePath("empty-folder"), odd, good});
    waitForLoads(window);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, "Cannot open what was given");
    EXPECT_TRUE(catcher.boxes[0].details.contains("The folder holds no GateKeeper.log, Auth.log or Game.log."));
    EXPECT_TRUE(catcher.boxes[0].details.contains(QDir::toNativeSeparators(odd)));
    EXPECT_TRUE(catcher.boxes[0].details.contains("Its protocol cannot be told from its name"));
    EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({good}));
    // A missing file is reported as the buttons report it.
    catcher.boxes.clear();
    window.openPaths({workDir.filePath("Game.log")});
    waitForLoads(window);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, "Cannot open log file");
}

TEST_F(Opening, RecentMenuKeepsTheLastTenNewestFirstAndReopensThem) {
    std::vector<QString> logs;
    for (int i = 0; i < 12; ++i) {
        QDir(workDir.path()).mkpath(QString("c%1").arg(i));
        logs.push_back(writeSample(QString("c%1/Auth.log").arg(i), kAuth, 200, i));
    }
    const QString odd = writeSample("odd-name.txt", kGateKeeper, 300, 5);
    {
        BoxCatcher unexpected;
        zrNetLogGUI window;
        for (const QString& log : logs) {
            window.openPaths({log});
            waitForLoads(window);
        }
        // Loaded with its button, a file of any name comes back as that protocol.
        window.setFileChooser([&](QWidget*, const QString&) { return odd; });
        window.onLoadGate();
        waitForLoads(window);
        // Opened again, an entry moves to the top, once.
        window.openPaths({logs[5]});
        waitForLoads(window);
        QStringList expected{QFileInfo(logs[5]).absoluteFilePath(), QFileInfo(odd).absoluteFilePath()};
        for (int i = 11; expected.size() < 10; --i)
            if (i != 5) expected << QFileInfo(logs[std::size_t(i)]).absoluteFilePath();
        EXPECT_EQ(window.recentPaths(), expected);
        for (const auto& box : unexpected.boxes) ADD_FAILURE() << box.text.toStdString() << " " << box.details.toStdString();
        window.close();
    }
    zrNetLogGUI again;
    QMenu* menu = recentMenu(again);
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 10);
    EXPECT_EQ(actions[0]->text(), "&1 " + QDir::toNativeSeparators(QFileInfo(logs[5]).absoluteFilePath()));
    EXPECT_EQ(actions[9]->text().left(4), "1&0 ");
    actions[1]->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return again.model()->messageCount() > 0; }));
    waitForLoads(again);
    EXPECT_EQ(everyNodeOpened(again), dumpProgramOutput({"--protocol", "gatekeeper", odd}));
    // An entry whose file is gone is reported and leaves the menu.
    QFile::remove(logs[5]);
    BoxCatcher catcher;
    const QString gone = QDir::toNativeSeparators(QFileInfo(logs[5]).absoluteFilePath());
    for (QAction* action : recentMenu(again)->actions()) {
        if (!action->text().endsWith(" " + gone)) continue;
        action->trigger();
        break;
    }
    ASSERT_TRUE(processEventsUntil([&] { return !catcher.boxes.empty(); }));
    waitForLoads(again);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, "Cannot open log file");
    EXPECT_FALSE(again.recentPaths().contains(QFileInfo(logs[5]).absoluteFilePath()));
}

// What is opened while a load runs waits for it, in order, whatever the way.
TEST_F(Opening, OpeningWhileALoadRunsWaitsForIt) {
    const QString big = writeSample("Game.log", kGame, 3000000, 1);
    const QString small = writeSample("Auth.log", kAuth, 2000, 2);
    zrNetLogGUI window;
    window.openPaths({big});
    window.openPaths({small});
    window.openPaths({small});
    waitForLoads(window);
    EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({big}) + dumpProgramOutput({small}) + dumpProgramOutput({small}));
}

TEST_F(FilterBar, ASyntaxErrorShowsInRedWithItsColumnAndFiltersNothing) {
    const QString log = writeSample("Auth.log", kAuth, 5000, 2);
    zrNetLogGUI window;
    window.show();
    load(window, log, kAuth);
    const uint64_t all = window.model()->messageCount();
    EXPECT_EQ(filterStatus(window)->text(), QString("%1 messages").arg(all));
    filterField(window)->setText("auth and");
    window.onApplyFilter();
    EXPECT_FALSE(window.isFiltering());
    EXPECT_TRUE(filterStatus(window)->text().startsWith("Column "));
    EXPECT_EQ(filterStatus(window)->palette().color(QPalette::WindowText), QColor(176, 0, 0));
    EXPECT_EQ(window.displayed()->messageCount(), all);
    EXPECT_FALSE(window.displayed()->filter().has_value());
    // Editing the text takes the error away.
    filterField(window)->setText("auth");
    EXPECT_EQ(filterStatus(window)->text(), QString("%1 messages").arg(all));
}

// The table of filter cases through the bar, against zrNetLogDump --filter
// on the same logs in the same order (a timeline of both folders).
TEST_F(FilterBar, EveryCaseSelectsWhatTheDumpSelects) {
    writeFilterCaseLogs(workDir.path());
    const QStringList folders{workDir.filePath("generated"), workDir.filePath("hostile")};
    zrNetLogGUI window;
    window.show();
    window.openPaths(folders);
    waitForLoads(window);
    ASSERT_GT(window.model()->messageCount(), 1000u);
    for (const FilterCase& row : filterCases()) {
        SCOPED_TRACE(row.expression);
        const QString expression = QString::fromUtf8(row.expression);
        filterField(window)->setText(expression);
        window.onApplyFilter();
        if (expression.trimmed().isEmpty()) {
            // An empty bar is no error in the window: it shows every message.
            ASSERT_TRUE(processEventsUntil([&] { return !window.isFiltering(); }));
            EXPECT_FALSE(window.displayed()->filter().has_value());
            EXPECT_EQ(window.displayed()->messageCount(), window.model()->messageCount());
            continue;
        }
        if (row.errorColumn != 0) {
            EXPECT_FALSE(window.isFiltering());
            EXPECT_EQ(filterStatus(window)->text().toStdString(),
                      QString("Column %1: %2").arg(row.errorColumn).arg(QString::fromUtf8(row.problem)).toStdString());
            EXPECT_EQ(filterField(window)->cursorPosition(), row.errorColumn - 1);
            continue;
        }
        ASSERT_TRUE(processEventsUntil([&] { return !window.isFiltering(); }));
        std::string shown;
        for (uint64_t message = 0; message < window.displayed()->messageCount(); ++message) {
            QBuffer text;
            text.open(QIODevice::WriteOnly);
            writeSubtreeText(*window.displayed()->tree(message, 60000)->firstTop(), text);
            shown += text.data().toStdString();
        }
        EXPECT_TRUE(shown == dumpProgramOutput(QStringList{"--time-order", "--filter", expression} + folders))
            << window.displayed()->messageCount() << " messages shown";
        EXPECT_EQ(filterStatus(window)->text(), QString("%1 of %2 messages")
                                                    .arg(window.displayed()->messageCount())
                                                    .arg(window.model()->messageCount()));
    }
}

TEST_F(FilterBar, CountsWhatItKeepsAndAnEmptiedBarShowsEverythingAtTheSamePlace) {
    const QString log = writeSample("Auth.log", kAuth, 20000, 2);
    zrNetLogGUI window;
    window.show();
    load(window, log, kAuth);
    const uint64_t all = window.model()->messageCount();
    // A server-to-client message deep in the log, with a line below its top.
    uint64_t current = all / 2;
    while (window.model()->topLine(current).text.contains("-->") || !window.model()->topLine(current).hasChildren)
        ++current;
    window.view()->expandAncestors(NodeRef{current, 1});
    window.view()->setCurrentNode(NodeRef{current, 1});
    applyFilter(window, "s2c");
    const uint64_t kept = window.displayed()->messageCount();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, all);
    for (const QString& top : shownTops(window)) EXPECT_TRUE(top.contains("<--")) << top.toStdString();
    EXPECT_EQ(filterStatus(window)->text(), QString("%1 of %2 messages").arg(kept).arg(all));
    // The current message passes: it stays current, on the same line.
    ASSERT_TRUE(window.view()->currentNode().has_value());
    EXPECT_EQ(window.displayed()->modelIndexOf(window.view()->currentNode()->message), current);
    EXPECT_EQ(window.view()->currentNode()->node, 1u);
    filterField(window)->clear();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isFiltering(); }));
    EXPECT_EQ(window.displayed()->messageCount(), all);
    EXPECT_EQ(window.view()->currentNode(), (std::optional<NodeRef>(NodeRef{current, 1})));
    const uint64_t first = window.view()->firstVisibleRow();
    EXPECT_LE(first, window.view()->rowCount());
    EXPECT_GT(first, 0u);
    EXPECT_EQ(filterStatus(window)->text(), QString("%1 messages").arg(all));
}

TEST_F(FilterBar, NewLiveMessagesAreFilteredAsTheyArrive) {
    zrNetLogGUI window;
    window.show();
    applyFilter(window, "c2s");
    CaptureSink::Capture* client = window.captureSink().captureStarted();
    for (uint32_t id = 1; id <= 50; ++id) {
        client->push(LogRecord{kGateKeeper, 0, id * 1000, gateKeeperRequest(id)});
        client->push(LogRecord{kGateKeeper, 1, id * 1000 + 1, gateKeeperReply(id)});
    }
    ASSERT_TRUE(processEventsUntil([&] { return window.model()->messageCount() == 100; }));
    ASSERT_TRUE(processEventsUntil([&] { return window.displayed()->messageCount() == 50; }));
    for (const QString& top : shownTops(window)) EXPECT_TRUE(top.contains("-->")) << top.toStdString();
    EXPECT_EQ(filterStatus(window)->text(), "50 of 100 messages");
    window.captureSink().captureEnded(client);
}

// A filter that must decode every message shows its progress after a second
// and can be cancelled: every message shows again, the bar keeps its text.
TEST_F(FilterBar, ALongFilterShowsProgressAndCanBeCancelled) {
    const QString log = writeSample("Game.log", kGame, 2000000, 3);
    zrNetLogGUI window;
    window.show();
    load(window, log, kGame);
    window.setProgressDelay(0);
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        PoolHold hold(window.model()->pool());
        filterField(window)->setText("text contains \"Harbor of nobody\"");
        window.onApplyFilter();
        ASSERT_TRUE(window.isFiltering());
        ASSERT_TRUE(processEventsUntil([&] {
            auto* dialog = window.findChild<QProgressDialog*>();
            return dialog != nullptr && dialog->isVisible();
        }));
        hold.release();
        if (byEscape) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(filterField(window), &press);
        } else {
            window.findChild<QProgressDialog*>()->findChild<QPushButton*>()->click();
        }
        EXPECT_FALSE(window.isFiltering());
        EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
        EXPECT_FALSE(window.displayed()->filter().has_value());
        EXPECT_EQ(window.displayed()->messageCount(), window.model()->messageCount());
        EXPECT_EQ(filterField(window)->text(), "text contains \"Harbor of nobody\"");
        EXPECT_TRUE(filterStatus(window)->text().startsWith("Filter cancelled"));
    }
}

// Search, copy and "Expand all below" go over the messages shown only.
TEST_F(FilterBar, SearchCopyAndExpandWorkWithinIt) {
    const QString log = writeSample("Auth.log", kAuth, 20000, 6);
    zrNetLogGUI window;
    window.show();
    load(window, log, kAuth);
    applyFilter(window, "s2c");
    window.view()->setCurrentNode(NodeRef{0, 0});
    QLineEdit* search = window.findChildren<QLineEdit*>().first();
    // Only client-to-server messages (ClientRegisterRequest) hold a Build ID,
    // and no reply's pairing names one: none shows.
    ASSERT_FALSE(shownTops(window).empty());
    search->setText("Build ID");
    window.onSearch();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isSearching(); }));
    EXPECT_EQ(window.view()->currentNode(), (std::optional<NodeRef>(NodeRef{0, 0})));
    search->setText("Trans ID");
    window.onSearch();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isSearching(); }));
    const std::optional<NodeRef> found = window.view()->currentNode();
    ASSERT_TRUE(found.has_value());
    const auto tree = window.displayed()->tree(found->message, 60000);
    EXPECT_TRUE(tree->firstTop()->text().contains("<--"));
    EXPECT_TRUE(nodeAtPreOrder(tree->firstTop(), found->node)->text().startsWith("Trans ID"));
    // Copy and "Expand all below" of a message shown take that message.
    window.view()->setCurrentNode(NodeRef{1, 0});
    window.view()->expandAllBelow(NodeRef{1, 0});
    ASSERT_TRUE(processEventsUntil([&] { return !window.view()->isWaitingForTrees(); }));
    EXPECT_EQ(window.view()->rowText(window.view()->firstVisibleRow()).isEmpty(), false);
    QGuiApplication::clipboard()->clear();
    window.view()->actions().first()->trigger();   // Copy
    ASSERT_TRUE(processEventsUntil([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    QBuffer subtree;
    subtree.open(QIODevice::WriteOnly);
    writeSubtreeText(*window.displayed()->tree(1, 60000)->firstTop(), subtree);
    EXPECT_EQ(QGuiApplication::clipboard()->text().replace("\r\n", "\n"), QString::fromUtf8(subtree.data()));
    EXPECT_TRUE(window.displayed()->topLine(1).text.contains("<--"));
}

TEST_F(Export, WritesWhatTheViewShowsAsTheDumpPrintsIt) {
    const QString folder = writeCaptureFolder("exported", 20000);
    zrNetLogGUI window;
    window.show();
    window.openPaths({folder});
    waitForLoads(window);
    struct Case {
        QString filter;
        bool json;
    };
    for (const Case& c : {Case{"", false}, Case{"", true}, Case{"s2c", false}, Case{"text contains \"Trans ID: 1\"", true}}) {
        SCOPED_TRACE((c.filter + (c.json ? " json" : " text")).toStdString());
        if (c.filter.isEmpty())
            filterField(window)->clear();
        else
            applyFilter(window, c.filter);
        ASSERT_TRUE(processEventsUntil([&] { return !window.isFiltering(); }));
        const QString path = workDir.filePath(c.json ? "out.json" : "out.txt");
        window.setExportChooser([&](QWidget*, const QString& title, bool& json) {
            EXPECT_EQ(title, "Export Displayed Messages");
            json = c.json;
            return path;
        });
        window.onExport();
        ASSERT_TRUE(processEventsUntil([&] { return !window.isExporting(); }));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList arguments{"--time-order"};
        if (c.json) arguments << "--json";
        if (!c.filter.isEmpty()) arguments << "--filter" << c.filter;
        arguments << folder;
        EXPECT_EQ(file.readAll().replace("\r\n", "\n").toStdString(), dumpProgramOutput(arguments));
    }
}

TEST_F(Export, ACancelledOrFailedExportKeepsWhatWasThere) {
    const QString log = writeSample("Game.log", kGame, 2000000, 3);
    zrNetLogGUI window;
    window.show();
    load(window, log, kGame);
    window.setProgressDelay(0);
    const QString path = workDir.filePath("kept.txt");
    {
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("what was there\n");
    }
    PoolHold hold(window.model()->pool());
    window.setExportChooser([&](QWidget*, const QString&, bool& json) {
        json = false;
        return path;
    });
    window.onExport();
    ASSERT_TRUE(window.isExporting());
    ASSERT_TRUE(processEventsUntil([&] {
        auto* dialog = window.findChild<QProgressDialog*>();
        return dialog != nullptr && dialog->isVisible();
    }));
    // Cancelled while nothing of it can be decoded: it ends at once, without
    // waiting for the work it queued.
    window.findChild<QProgressDialog*>()->findChild<QPushButton*>()->click();
    EXPECT_FALSE(window.isExporting());
    hold.release();
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), "what was there\n");
    // A file that cannot be written is reported.
    BoxCatcher catcher;
    const QString unwritable = workDir.filePath("no-such-folder/out.txt");
    window.setExportChooser([&](QWidget*, const QString&, bool& json) {
        json = false;
        return unwritable;
    });
    window.onExport();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isExporting(); }));
    ASSERT_TRUE(processEventsUntil([&] { return !catcher.boxes.empty(); }));
    EXPECT_EQ(catcher.boxes[0].text, "Cannot write the export");
    EXPECT_TRUE(catcher.boxes[0].details.startsWith(QDir::toNativeSeparators(unwritable)));
}

}  // namespace

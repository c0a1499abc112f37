#include "window/zrnetlog_gui.h"

#include "capture/capture_files.h"
#include "capture/capture_sink.h"
#include "capture/log_file.h"
#include "analysis/log_dump.h"
#include "protocol/payload_readers.h"
#include "testing/decode_harness.h"
#include "testing/window_fixture.h"
#include "testing/window_helpers.h"
#include "testing/event_loop_watch.h"
#include "testing/event_wait.h"
#include "testing/hostile_messages.h"
#include "testing/payload_builder.h"
#include "testing/preorder_walk.h"
#include "testing/sample_traffic.h"
#include "testing/system_reasons.h"
#include "window/client_path_completer.h"
#include "window/traffic_model.h"
#include "window/traffic_view.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace window_testing;

std::vector<uint8_t> authRequest(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId); }
std::vector<uint8_t> authReply(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId).netString("a"); }

void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &press);
}

QLineEdit* searchField(zrNetLogGUI& window) { return window.findChildren<QLineEdit*>().first(); }

TEST_F(Window, LaysOutItsRowsWithTheirTexts) {
    zrNetLogGUI window;
    auto* layout = qobject_cast<QGridLayout*>(window.centralWidget()->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(4, 4, 4, 4));
    ASSERT_EQ(layout->rowCount(), 7);
    ASSERT_EQ(layout->columnCount(), 1);

    auto widgetAt = [&](int row) { return layout->itemAtPosition(row, 0)->widget(); };
    auto rowWidgets = [&](int row) {
        QStringList names;
        auto* rowLayout = qobject_cast<QGridLayout*>(widgetAt(row)->layout());
        EXPECT_EQ(rowLayout->contentsMargins(), QMargins(0, 0, 0, 0));
        EXPECT_EQ(rowLayout->horizontalSpacing(), 4);
        for (int column = 0; column < rowLayout->columnCount(); ++column) {
            QWidget* widget = rowLayout->itemAtPosition(0, column)->widget();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                names << button->text();
            else if (auto* label = qobject_cast<QLabel*>(widget))
                names << label->text();
            else
                names << widget->metaObject()->className();
        }
        return names;
    };

    EXPECT_EQ(qobject_cast<QPushButton*>(widgetAt(0))->text(), "&Clear output");
    EXPECT_EQ(rowWidgets(1), (QStringList{"QLineEdit", "&Search...", "&Autoscroll"}));
    EXPECT_EQ(rowWidgets(2), (QStringList{"&Filter:", "QLineEdit", "A&pply", "0 messages"}));
    EXPECT_EQ(qobject_cast<TrafficView*>(widgetAt(3)), window.view());
    EXPECT_EQ(window.view()->source(), window.displayed());
    EXPECT_EQ(rowWidgets(4), (QStringList{"Velka &Client:", "QLineEdit"}));
    EXPECT_EQ(qobject_cast<QPushButton*>(widgetAt(5))->text(), "&Launch!");
    EXPECT_EQ(rowWidgets(6), (QStringList{"Load GateKeeper Log", "Load Auth Log", "Load Game Log"}));

    EXPECT_TRUE(window.findChild<QCheckBox*>()->isChecked());
    auto* label = window.findChild<QLabel*>();
    auto* clientPath = qobject_cast<QLineEdit*>(
        qobject_cast<QGridLayout*>(widgetAt(4)->layout())->itemAtPosition(0, 1)->widget());
    EXPECT_EQ(label->buddy(), clientPath);
    auto* completer = qobject_cast<ClientPathCompleter*>(clientPath->completer());
    ASSERT_NE(completer, nullptr);
    // Nothing is listed, let alone watched, until the field is edited
    // (ClientPathCompleterListsProgramsAndDirectories).
    EXPECT_FALSE(completer->isListing());
    EXPECT_EQ(completer->model()->rowCount(), 0);
    EXPECT_TRUE(window.findChildren<QFileSystemModel*>().isEmpty());
    EXPECT_TRUE(window.findChildren<QFileSystemWatcher*>().isEmpty());
}

TEST_F(Window, SlotsAreDeclaredInTheirOrder) {
    const QMetaObject& meta = zrNetLogGUI::staticMetaObject;
    QStringList slotNames;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Slot) slotNames << QString::fromLatin1(meta.method(i).name());
    // The workbench's own slots follow those of the original window.
    EXPECT_EQ(slotNames, (QStringList{"onLaunch", "onClear", "addNodes", "onSearch", "onLoadGate", "onLoadAuth",
                                      "onLoadGame", "onOpenFolder", "onApplyFilter", "onExport"}));
}

TEST_F(Window, FirstStartHasDefaultsAndSettingsRoundTrip) {
    {
        zrNetLogGUI window;
        EXPECT_EQ(window.findChild<QLabel*>()->buddy()->property("text").toString(), "");
        EXPECT_EQ(window.size(), QSize(512, 640));
        qobject_cast<QLineEdit*>(window.findChild<QLabel*>()->buddy())->setText("C:/Games/Velka/client.exe");
        window.setGeometry(30, 40, 700, 500);
        window.close();
    }
    QSettings settings(QStringLiteral("Dravik"), QStringLiteral("zrNetLog"));
    EXPECT_EQ(settings.value("ClientPath").toString(), "C:/Games/Velka/client.exe");
    EXPECT_EQ(settings.value("Geometry").toRect(), QRect(30, 40, 700, 500));
    zrNetLogGUI again;
    EXPECT_EQ(again.findChild<QLabel*>()->buddy()->property("text").toString(), "C:/Games/Velka/client.exe");
    EXPECT_EQ(again.geometry(), QRect(30, 40, 700, 500));
}

TEST_F(Window, LoadersAskWithTheirTitlesAndShowTheirProtocol) {
    zrNetLogGUI window;
    const QString log = writeLog("gk.log", {{1, authReply(1)}, {0, authRequest(2)}});
    QStringList titles;
    window.setFileChooser([&](QWidget* owner, const QString& title) {
        EXPECT_EQ(owner, &window);
        titles << title;
        return title.contains("GateKeeper") ? log : QString();
    });
    buttonWithText(window, "Load Auth Log")->click();
    buttonWithText(window, "Load Game Log")->click();
    EXPECT_FALSE(window.isLoading());
    buttonWithText(window, "Load GateKeeper Log")->click();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isLoading(); }));
    EXPECT_EQ(titles, (QStringList{"Open Auth Log", "Open Game Log", "Open GateKeeper Log"}));
    // The client-to-server messages of a file first, then the others.
    EXPECT_EQ(topTexts(window), (std::vector<QString>{"00000.002 --> Cli2GateKeeper_AuthSrvIpAddressRequest",
                                                      "00000.001 <-- GateKeeper2Cli_AuthSrvIpAddressReply"}));
    EXPECT_EQ(window.view()->rowCount(), 2u);
    EXPECT_EQ(window.view()->rowText(0), "00000.002 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
    // Loaded again, the same messages follow the first ones.
    load(window, log, kGateKeeper);
    EXPECT_EQ(window.model()->messageCount(), 4u);
    EXPECT_EQ(window.model()->topLine(2).text, "00000.002 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
}

TEST_F(Window, UnreadableLogShowsTheErrorBox) {
    zrNetLogGUI window;
    const QString missing = workDir.filePath("missing.log");
    window.setFileChooser([&](QWidget*, const QString&) { return missing; });
    BoxCatcher catcher;
    window.onLoadGate();
    ASSERT_EQ(catcher.boxes.size(), 1u);
    const BoxCatcher::Box& box = catcher.boxes[0];
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "Cannot open log file");
    EXPECT_EQ(box.details, QDir::toNativeSeparators(missing) + "\n" + QString::fromUtf8(missingFileReason()));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_FALSE(window.isLoading());
    EXPECT_EQ(window.model()->messageCount(), 0u);
}

// Anything but a regular file is refused with the box naming it, before a
// byte of it is read: a named pipe without a writer would hold the window in
// its open, a device would never end. The window must answer at once.
TEST_F(Window, FilesThatAreNotRegularFilesAreRefusedAtOnce) {
    struct Case {
        const char* name;
        QString path;
        const char* reason;
    };
    std::vector<Case> cases = {{"a directory", workDir.path(), "Not a regular file (a directory)"}};
#ifndef _WIN32
    const QString fifo = workDir.filePath("x.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    cases.push_back({"a named pipe", fifo, "Not a regular file (a named pipe)"});
    cases.push_back({"a device", "/dev/zero", "Not a regular file (a device)"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrNetLogGUI window;
        window.show();
        window.setFileChooser([&](QWidget*, const QString&) { return c.path; });
        // Should the window wait in an open of the pipe, a writer comes after
        // a while and lets it go on: the test then fails instead of hanging.
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
#ifndef _WIN32
            if (!done.load() && c.path.endsWith("x.log")) {
                const int writer = ::open(QFile::encodeName(c.path).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
            }
#endif
        });
        BoxCatcher catcher;
        QElapsedTimer clock;
        clock.start();
        buttonWithText(window, "Load GateKeeper Log")->click();
        const qint64 elapsedMs = clock.elapsed();
        done = true;
        watchdog.join();
        EXPECT_LT(elapsedMs, 2000);
        ASSERT_EQ(catcher.boxes.size(), 1u);
        const BoxCatcher::Box& box = catcher.boxes[0];
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.text, "Cannot open log file");
        EXPECT_EQ(box.details, QDir::toNativeSeparators(c.path) + "\n" + c.reason);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_FALSE(window.isLoading());
        EXPECT_EQ(window.model()->messageCount(), 0u);
        EXPECT_TRUE(buttonWithText(window, "Load GateKeeper Log")->isEnabled());
    }
}

// One message writes at most 100 debug lines, then one line that counts the
// rest, in the window as in zrNetLogDump: a notify message of a few bytes
// announcing 400,000 unsupported events wrote a third of a million.
TEST_F(Window, DebugLinesOfOneMessageAreCapped) {
    const std::string eventLine = "Unsupported proEventData type (0)\n";
    std::string hundredLines;
    for (int i = 0; i < 100; ++i) hundredLines += eventLine;
    const std::vector<uint8_t> ping = PayloadBuilder().u16(0).u32(250);
    struct Case {
        const char* name;
        uint32_t events;
        std::string debugText;   // of the flood's message, then a ping's
    };
    const Case cases[] = {
        {"as many events as the cap", 100, hundredLines},
        {"a few more", 150, hundredLines + "[addNodes]\n50 more debug lines of this message suppressed\n"},
        {"a hostile flood", 400000,
         hundredLines + "[addNodes]\n333228 more debug lines of this message suppressed\n"
                        "[addNodes]\nDisplay node limit exceeded: this message would make more than the 1000000 "
                        "nodes allowed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each message has lines of its own: the cap of one leaves the next whole.
        const QString log = writeLog("Game.log", {{1, notifyEventFloodPayload(c.events)},
                                                  {1, notifyEventFloodPayload(3)}, {1, ping}});
        const std::string expected = c.debugText + eventLine + eventLine + eventLine;
        zrNetLogGUI window;
        debug.clear();
        load(window, log, kGame);
        ASSERT_EQ(window.model()->messageCount(), 3u);
        EXPECT_EQ(debug.text(), expected);
        debug.clear();
        dumpText(log, kGame);
        EXPECT_EQ(debug.text(), expected);
    }
}

TEST_F(Window, LoadedLogCutShortShowsTheLastMessageIncomplete) {
    zrNetLogGUI window;
    load(window, writeLog("gk.log", {{0, authRequest(1)}, {0, {0, 0, 5, 0}}}), kGateKeeper);
    ASSERT_EQ(window.model()->messageCount(), 2u);
    EXPECT_EQ(messageTree(window, 1),
              "00000.002 --> Cli2GateKeeper_PingRequest [fg=#ff0000 bold]\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
}

// Every message is decoded again when it is opened: with every node of every
// message opened, the window shows line by line what zrNetLogDump prints of
// the same file.
TEST_F(Window, EveryNodeOpenedIsWhatTheDumpPrints) {
    struct Log {
        QString name;
        int protocolIndex;
    };
    std::vector<Log> logs;
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        const QString name = QStringLiteral("sample-%1.log").arg(protocolIndex);
        writeSample(name, protocolIndex, 60000, 17);
        logs.push_back({name, protocolIndex});
    }
    // Messages over their budgets, each between ordinary ones, and a log cut short.
    const std::vector<uint8_t> ping = PayloadBuilder().u16(0).u32(250);
    writeLog("hostile-game.log", {{1, ping}, {1, nestedGameMessagesPayload(63, 64u << 20)}, {1, ping},
                                  {1, denseRelevanceRegionsPayload(65536)}, {1, notifyEventFloodPayload(400000)},
                                  {0, ping}});
    writeLog("hostile-auth.log", {{1, PayloadBuilder().u16(3).u32(77)}, {1, longNodeListPayload(1200000)},
                                  {1, PayloadBuilder().u16(3).u32(78)}});
    writeLog("cut-short.log", {{0, authRequest(1)}, {1, authReply(2)}, {0, {0, 0, 5, 0}}});
    logs.push_back({"hostile-game.log", kGame});
    logs.push_back({"hostile-auth.log", kAuth});
    logs.push_back({"cut-short.log", kGateKeeper});
    for (const Log& log : logs) {
        SCOPED_TRACE(log.name.toStdString());
        zrNetLogGUI window;
        window.show();
        const QString path = workDir.filePath(log.name);
        load(window, path, log.protocolIndex);
        const std::string dumped = dumpText(path, log.protocolIndex);
        EXPECT_EQ(everyNodeOpened(window), dumped);
        EXPECT_EQ(dumpProgramText(path, log.protocolIndex), dumped);
    }
}

// Builds from a sample log: the texts and places of its nodes, for searches
// whose answer is known (a walk in pre-order over every node, wrapping).
class Search : public Window {
protected:
    void SetUp() override {
        writeSample("Auth.log", kAuth, 40000, 5);
        window.resize(500, 640);
        window.show();
        load(window, workDir.filePath("Auth.log"), kAuth);
        walk.emplace(*window.model());
    }
    // The first node at the given depth or deeper, after the message given.
    NodeRef deepNode(uint64_t fromMessage, int depth) {
        for (const PreOrderWalk::Node& node : walk->nodes())
            if (node.ref.message >= fromMessage && node.depth >= depth) return node.ref;
        ADD_FAILURE() << "no node that deep";
        return {};
    }
    QString textOf(NodeRef ref) const {
        for (const PreOrderWalk::Node& node : walk->nodes())
            if (node.ref == ref) return node.text;
        return {};
    }
    void searchAndWait(const std::function<void()>& search) {
        search();
        ASSERT_TRUE(processEventsUntil([&] { return !window.isSearching(); }));
    }

    zrNetLogGUI window;
    std::optional<PreOrderWalk> walk;
};

TEST_F(Search, FindsTheNextNodeInPreOrderOverMessagesNeverOpened) {
    const NodeRef deep = deepNode(3, 2);
    const QString deepText = textOf(deep);
    struct Case {
        const char* name;
        std::optional<NodeRef> current;
        QString text;
        bool backwards;
    };
    const Case cases[] = {
        {"no current node: from the first top node", std::nullopt, "trans id", false},
        {"empty text selects the next node", NodeRef{0, 0}, "", false},
        {"empty text backwards wraps to the last node", NodeRef{0, 0}, "", true},
        {"case is ignored", NodeRef{1, 0}, deepText.toUpper(), false},
        {"a deep node of a message never opened", NodeRef{0, 0}, deepText, false},
        {"backwards from after it", NodeRef{deep.message + 1, 0}, deepText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.view()->collapseAll();
        if (c.current) window.view()->setCurrentNode(*c.current);
        searchField(window)->setText(c.text);
        searchAndWait([&] {
            c.backwards ? pressKey(searchField(window), Qt::Key_Return, Qt::ShiftModifier) : window.onSearch();
        });
        const std::optional<NodeRef> expected = walk->next(c.text, c.current.value_or(NodeRef{}), c.backwards);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(window.view()->currentNode(), expected);
    }
}

TEST_F(Search, MatchExpandsItsAncestorsButNotItselfAndIsScrolledToTheMiddle) {
    const NodeRef deep = deepNode(window.model()->messageCount() / 2, 2);
    window.view()->setCurrentNode(NodeRef{deep.message, 0});
    searchField(window)->setText(textOf(deep));
    searchAndWait([&] { emit searchField(window)->returnPressed(); });
    const std::optional<NodeRef> found = window.view()->currentNode();
    ASSERT_EQ(found, walk->next(textOf(deep), NodeRef{deep.message, 0}, false));
    EXPECT_TRUE(window.view()->isExpanded(NodeRef{found->message, 0}));
    EXPECT_FALSE(window.view()->isExpanded(*found));
    uint64_t row = 0;
    while (!(window.view()->nodeAtRow(row) == found)) ++row;
    const QRect rect = window.view()->rowRect(row);
    const int middle = window.view()->viewport()->height() / 2;
    EXPECT_LE(std::abs(rect.center().y() - middle), rect.height()) << rect.center().y() << " vs " << middle;
}

TEST_F(Search, NotFoundKeepsTheCurrentNodeAndColoursTheFieldUntilItsTextChanges) {
    QLineEdit* field = searchField(window);
    const QColor normal = field->palette().color(QPalette::Base);
    window.view()->setCurrentNode(NodeRef{2, 0});
    field->setText("Harbor of nobody");
    searchAndWait([&] { window.onSearch(); });
    EXPECT_EQ(window.view()->currentNode(), (NodeRef{2, 0}));
    const QColor warning = field->palette().color(QPalette::Base);
    EXPECT_NE(warning, normal);
    searchAndWait([&] { pressKey(field, Qt::Key_Return, Qt::ShiftModifier); });   // backwards finds nothing either
    EXPECT_EQ(field->palette().color(QPalette::Base), warning);
    field->setText("Harbor of nobod");
    EXPECT_EQ(field->palette().color(QPalette::Base), normal);
}

TEST_F(Window, ClearEmptiesTheTreeGivesTheMemoryBackAndQueuedMessagesStillCome) {
    zrNetLogGUI window;
    window.show();
    writeSample("Game.log", kGame, 4000000, 3);
    load(window, workDir.filePath("Game.log"), kGame);
    ASSERT_GT(window.model()->messageCount(), 1000u);
    const uint64_t storeId = window.model()->entry(0).storeId();
    ASSERT_NE(window.model()->store(storeId).store, nullptr);
    EXPECT_GT(window.model()->entryBytes(), 0u);

    CaptureSink::Capture* client = window.captureSink().captureStarted();
    capture(window, client, {LogRecord{0, 0, 0, authRequest(1)}}, window.model()->messageCount() + 1);
    client->push(LogRecord{0, 0, 0, {2, 0, 2}});   // waits for the rest of its Trans ID
    buttonWithText(window, "&Clear output")->click();
    EXPECT_EQ(window.model()->messageCount(), 0u);
    EXPECT_EQ(window.view()->rowCount(), 0u);
    EXPECT_EQ(window.model()->entryBytes(), 0u);
    EXPECT_EQ(window.model()->store(storeId).store, nullptr);   // the loaded log's records are freed

    capture(window, client, {LogRecord{0, 0, 0, {0, 0, 0}}}, 1);
    window.captureSink().captureEnded(client);
    ASSERT_TRUE(processEventsUntil([&] { return !window.isDecoding(); }));
    EXPECT_EQ(messageTree(window, 0),
              "00000.000 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n"
              "  Trans ID: 2\n"
              "  [No reply] [fg=#808080]\n");
}

TEST_F(Window, AutoscrollFollowsNewMessagesOnlyWhenOn) {
    zrNetLogGUI window;
    window.show();
    QScrollBar* scrollBar = window.view()->verticalScrollBar();
    CaptureSink::Capture* client = window.captureSink().captureStarted();
    std::vector<LogRecord> records;
    for (int i = 0; i < 200; ++i) records.push_back(LogRecord{0, 0, 0, authRequest(uint32_t(i))});
    capture(window, client, records, 200);
    EXPECT_GT(scrollBar->maximum(), 0);
    EXPECT_EQ(scrollBar->value(), scrollBar->maximum());

    scrollBar->setValue(0);
    window.findChild<QCheckBox*>()->setChecked(false);
    capture(window, client, records, 400);
    EXPECT_EQ(scrollBar->value(), 0);
    window.captureSink().captureEnded(client);
}

TEST_F(Window, CloseWhileAMessageWaitsForItsBytesEndsPromptly) {
    auto window = std::make_unique<zrNetLogGUI>();
    window->show();
    window->captureSink().captureStarted()->push(LogRecord{0, 1, 0, {2, 0, 7}});
    QElapsedTimer clock;
    clock.start();
    window->close();
    window.reset();   // stops the decoders; none is left waiting
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(Window, LongLoadShowsProgress) {
    zrNetLogGUI window;
    window.show();
    window.setProgressDelay(0);
    writeSample("big.log", kGame, 20000000, 3);
    window.setFileChooser([&](QWidget*, const QString&) { return workDir.filePath("big.log"); });
    QStringList labelsSeen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = window.findChild<QProgressDialog*>()) labelsSeen << dialog->labelText();
    });
    watcher.start(5);
    window.onLoadGame();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isLoading(); }));
    watcher.stop();
    EXPECT_TRUE(labelsSeen.contains("Reading big.log...") || labelsSeen.contains("Decoding messages..."));
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
    EXPECT_GT(window.model()->messageCount(), 10000u);
}

// A GateKeeper log of requests with Trans IDs 0, 1, ...
QString writeRequests(const QTemporaryDir& dir, const QString& name, int count) {
    const QString path = dir.filePath(name);
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    for (int i = 0; i < count; ++i) writeLogEntry(file, 0, uint32_t(i) * 10000, authRequest(uint32_t(i)));
    std::fclose(file);
    return path;
}

// A Game log of the server's pings, Ping Times 0, 1, ..., but for a notify
// message at notifyAt, which writes a debug line as it is decoded.
QString writePingsAndANotify(const QTemporaryDir& dir, const QString& name, int count, int notifyAt) {
    const QString path = dir.filePath(name);
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    for (int i = 0; i < count; ++i)
        writeLogEntry(file, 1, uint32_t(i) * 10000,
                      i == notifyAt ? notifyEventFloodPayload(1) : PayloadBuilder().u16(0).u32(uint32_t(i)).data());
    std::fclose(file);
    return path;
}

// Holds a thread that writes to the debug channel there until released, so
// that a load's decoding waits at the message that writes; released, it lets
// every line go by.
class DebugLineHold {
public:
    DebugLineHold() {
        previous_ = setDebugSink([this](std::string_view) {
            std::unique_lock lock(mutex_);
            held_ = true;
            // A test that fails lets it go after a while instead of hanging.
            changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
        });
    }
    ~DebugLineHold() {
        release();
        setDebugSink(std::move(previous_));
    }
    bool isHolding() {
        const std::lock_guard lock(mutex_);
        return held_ && !released_;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    DebugSink previous_;
};

TEST_F(Window, CancelStopsTheLoadAfterTheCurrentMessageAndKeepsWhatWasDecoded) {
    constexpr int kRecords = 600000;
    // However fast the machine, the cancel comes while the load runs: the
    // decoding waits in the notify message's debug line until it is clicked.
    constexpr int kNotifyAt = 1000;
    DebugLineHold hold;   // outlives the window, whose load may still write
    zrNetLogGUI window;
    window.show();
    window.setProgressDelay(0);
    const QString log = writePingsAndANotify(workDir, "many.log", kRecords, kNotifyAt);
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    uint64_t shownAtCancel = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = window.findChild<QProgressDialog*>();
        if (shownAtCancel > 0 || dialog == nullptr || window.model()->messageCount() == 0 || !hold.isHolding())
            return;
        shownAtCancel = window.model()->messageCount();
        dialog->findChild<QPushButton*>()->click();
        hold.release();
    });
    // Not a zero timer: on Windows one that is always due starves the
    // window's own timers, which show what was decoded.
    watcher.start(5);
    BoxCatcher catcher;
    window.onLoadGame();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isLoading(); }));
    watcher.stop();

    ASSERT_GT(shownAtCancel, 0u);
    // The notify message was the current one: the last shown.
    EXPECT_GE(window.model()->messageCount(), shownAtCancel);
    EXPECT_EQ(window.model()->messageCount(), uint64_t(kNotifyAt + 1));
    for (uint64_t i = 0; i < uint64_t(kNotifyAt); i += 97)
        ASSERT_EQ(messageTree(window, i), QStringLiteral("%1 <-- Game2Cli_PingReply [fg=#008000]\n"
                                                         "  Ping Time: %2 ms\n")
                                              .arg(timeText(uint32_t(i) * 10000))
                                              .arg(i)
                                              .toStdString());
    EXPECT_EQ(window.model()->topLine(kNotifyAt).text,
              timeText(uint32_t(kNotifyAt) * 10000) + " <-- Game2Cli_PropagateBuffer");
    EXPECT_TRUE(catcher.boxes.empty());
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
    EXPECT_TRUE(buttonWithText(window, "Load Game Log")->isEnabled());
    // Loaded again, it runs to its end.
    window.onClear();
    load(window, log, kGame);
    EXPECT_EQ(window.model()->messageCount(), uint64_t(kRecords));
}

TEST_F(Window, LoadButtonsWaitWhileALoadRuns) {
    zrNetLogGUI window;
    window.show();
    const QString log = writeRequests(workDir, "many.log", 20000);
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    window.onLoadGate();
    EXPECT_FALSE(buttonWithText(window, "Load Auth Log")->isEnabled());
    window.onLoadAuth();   // turned away while the load runs
    ASSERT_TRUE(processEventsUntil([&] { return !window.isLoading(); }));
    EXPECT_TRUE(buttonWithText(window, "Load Auth Log")->isEnabled());
    EXPECT_EQ(window.model()->messageCount(), 20000u);
}

TEST_F(Window, ClosingDuringALoadStopsItSavesTheSettingsAndEndsTheProgram) {
    constexpr int kRecords = 600000;
    zrNetLogGUI window;
    window.show();
    window.setProgressDelay(0);
    qobject_cast<QLineEdit*>(window.findChild<QLabel*>()->buddy())->setText("/opt/Velka/client");
    const QString log = writeRequests(workDir, "many.log", kRecords);
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (window.isVisible() && window.model()->messageCount() > 0) window.close();
    });
    watcher.start(5);
    BoxCatcher catcher;
    // As in the program: the event loop ends when the window has closed (or,
    // failing that, after a minute with status 2, a timer that must not
    // outlive the test to end a later one's loop).
    QTimer::singleShot(0, &window, [&] { window.onLoadGate(); });
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    failSafe.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);
    watcher.stop();
    failSafe.stop();
    // Qt posts a quit of its own when the last window closes; on Windows it
    // comes after the loop has ended, and delivered then it made the next
    // event loops of the test program end at once (a message box's, a
    // search's): it is dropped, and the application's loop, run again and
    // ended at once, leaves nothing of it behind.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();

    EXPECT_FALSE(window.isVisible());
    EXPECT_GT(window.model()->messageCount(), 0u);
    EXPECT_LT(window.model()->messageCount(), uint64_t(kRecords));
    EXPECT_TRUE(catcher.boxes.empty());
    QSettings settings(QStringLiteral("Dravik"), QStringLiteral("zrNetLog"));
    EXPECT_EQ(settings.value("ClientPath").toString(), "/opt/Velka/client");
    EXPECT_EQ(settings.value("Geometry").toRect(), window.geometry());
}

struct BadFileCase {
    const char* name;
    QByteArray contents;
    uint64_t messagesShown;
    const char* text;
    const char* details;   // after the file's path: the line and the problem, or a line feed and the reason
    bool debugText;        // getChunk's "Unexpected character in input"
};

// A file that yields nothing or stops at an entry that is not laid out as the
// writer lays it out: the box names the file, the line and the problem, as
// zrNetLogDump does, and how many records were loaded before it.
TEST_F(Window, LogsThatYieldNothingOrStopEarlyAreReported) {
    const QByteArray twoEntries = "[>>> 10000]\n02 00 01 00 00 00\n[>>> 20000]\n02 00 02 00 00 00\n";
    const char* loaded = "\nThe 2 records before it were loaded.";
    const BadFileCase cases[] = {
        {"empty file", "", 0, "No messages in log file", "\nThe file is empty.", false},
        {"binary file", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10), 0, "No messages in log file",
         ":1: \"\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\" is not a log entry header such as \"[>>> 1234]\"", true},
        {"text file", "Tomas left the Workshop\nDoor01 stays shut\n", 0, "No messages in log file",
         ":1: \"Tomas left the Workshop\" is not a log entry header such as \"[>>> 1234]\"", true},
        {"log with a broken entry", twoEntries + "[=== 30000]\n02 00 03 00 00 00\n", 2, "Log file read in part",
         ":5: \"[=== 30000]\" is not a log entry header such as \"[>>> 1234]\"", true},
        {"log with a note after its entries", twoEntries + "[note] Nadia opened Door01\n", 2, "Log file read in part",
         ":5: \"[note] Nadia opened Door01\" is not a log entry header such as \"[>>> 1234]\"", true},
        {"log with a byte that is not hexadecimal", twoEntries + "[>>> 30000]\n02 00 zz 00 00 00\n", 2,
         "Log file read in part", ":6: \"zz\" is not a byte in hexadecimal", true},
        {"log cut inside a byte", twoEntries + "[>>> 30000]\n02 0", 2, "Log file read in part",
         ":6: \"0\" is cut short: a byte takes two hexadecimal digits", true},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        zrNetLogGUI window;
        const QString path = workDir.filePath("bad.log");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();
        debug.clear();
        BoxCatcher catcher;
        load(window, path, kGateKeeper);
        EXPECT_EQ(window.model()->messageCount(), c.messagesShown);
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(catcher.boxes[0].text, c.text);
        const bool partly = c.messagesShown > 0;
        EXPECT_EQ(catcher.boxes[0].details, QDir::toNativeSeparators(path) + c.details + (partly ? loaded : ""));
        EXPECT_EQ(debug.text(), c.debugText ? "[getChunk]\nUnexpected character in input\n" : "");
    }
}

TEST_F(Window, GoodLogShowsNoBox) {
    zrNetLogGUI window;
    BoxCatcher catcher;
    load(window, writeRequests(workDir, "good.log", 3), kGateKeeper);
    EXPECT_EQ(window.model()->messageCount(), 3u);
    EXPECT_TRUE(catcher.boxes.empty());
}

// A message decoded again for display writes nothing to the debug channel:
// it wrote its lines when it was first decoded.
TEST_F(Window, DebugLinesAreWrittenOnceWhateverIsOpened) {
    zrNetLogGUI window;
    window.show();
    load(window, writeLog("gk.log", {{0, PayloadBuilder().u16(77).u32(1)}}), kGateKeeper);
    EXPECT_EQ(debug.text(), "Invalid Cli2GateKeeper message (77)\n");
    window.view()->setCurrentNode(NodeRef{0, 0});
    QApplication::clipboard()->clear();
    window.findChild<TrafficView*>()->actions().first()->trigger();
    ASSERT_TRUE(processEventsUntil([] { return !QApplication::clipboard()->text().isEmpty(); }));
    searchField(window)->setText("nothing says this");
    window.onSearch();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isSearching(); }));
    EXPECT_EQ(QApplication::clipboard()->text(), "00000.001 --> Invalid Cli2GateKeeper message (77)\n");
    EXPECT_EQ(debug.text(), "Invalid Cli2GateKeeper message (77)\n");
}

// Builds:  a request (Trans ID: 7), a reply (Trans ID, Address), never opened.
class TreeActions : public Window {
protected:
    void SetUp() override {
        window.resize(400, 300);
        window.show();
        load(window, writeLog("gk.log", {{0, authRequest(7)}, {1, PayloadBuilder().u16(2).u32(8).netString("x\\y")}}),
             kGateKeeper);
        QApplication::clipboard()->clear();
    }
    QAction* action(const QString& text) {
        for (QAction* candidate : window.view()->actions())
            if (candidate->text() == text) return candidate;
        return nullptr;
    }
    zrNetLogGUI window;
};

TEST_F(TreeActions, CtrlCCopiesTheCurrentNodeWithItsSubtreeAsIndentedText) {
    window.view()->setCurrentNode(NodeRef{1, 0});
    window.view()->setFocus();
    QTest::keyClick(window.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(processEventsUntil([] { return !QApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QApplication::clipboard()->text(),
              "00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply\n"
              "  Trans ID: 8\n"
              "  Address: x\\\\y\n"
              "  [No request]\n");
    window.view()->setCurrentNode(NodeRef{1, 2});
    action("&Copy")->trigger();
    EXPECT_TRUE(processEventsUntil([] { return QApplication::clipboard()->text().startsWith("Address"); }));
    EXPECT_EQ(QApplication::clipboard()->text(), "Address: x\\\\y\n");
}

TEST_F(TreeActions, ContextMenuOffersCopyExpandAllBelowAndCollapseAll) {
    EXPECT_EQ(window.view()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList texts;
    for (QAction* candidate : window.view()->actions()) texts << candidate->text();
    EXPECT_EQ(texts, (QStringList{"&Copy", "&Expand all below", "C&ollapse all"}));

    window.view()->setCurrentNode(NodeRef{0, 0});
    action("&Expand all below")->trigger();
    EXPECT_TRUE(window.view()->isExpanded(NodeRef{0, 0}));
    EXPECT_FALSE(window.view()->isExpanded(NodeRef{1, 0}));
    EXPECT_EQ(window.view()->rowCount(), 4u);
    EXPECT_EQ(window.view()->rowText(1), "Trans ID: 7");
    EXPECT_EQ(window.view()->rowText(2), "[No reply]");
    action("C&ollapse all")->trigger();
    EXPECT_FALSE(window.view()->isExpanded(NodeRef{0, 0}));
    EXPECT_EQ(window.view()->rowCount(), 2u);
}

// A search that runs longer than its delay shows its progress; Escape or the
// dialog's Cancel ends it, leaving the current node where it was.
TEST_F(Window, ALongSearchShowsProgressAndCanBeCancelled) {
    zrNetLogGUI window;
    window.show();
    writeSample("Game.log", kGame, 20000000, 3);
    load(window, workDir.filePath("Game.log"), kGame);
    window.setProgressDelay(0);
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        // The search is ended at once after the release, long before it could end.
        PoolHold hold(window.model()->pool());
        window.view()->setCurrentNode(NodeRef{1, 0});
        searchField(window)->setText("Harbor of nobody");
        window.onSearch();
        ASSERT_TRUE(window.isSearching());
        ASSERT_TRUE(processEventsUntil([&] {
            auto* dialog = window.findChild<QProgressDialog*>();
            return dialog != nullptr && dialog->isVisible();
        }));
        hold.release();
        if (byEscape)
            pressKey(searchField(window), Qt::Key_Escape, Qt::NoModifier);
        else
            window.findChild<QProgressDialog*>()->findChild<QPushButton*>()->click();
        EXPECT_FALSE(window.isSearching());
        EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
        EXPECT_EQ(window.view()->currentNode(), (NodeRef{1, 0}));
    }
}

// A message within its budget can take a second or more to decode: opening it
// shows that the window is busy, and the window goes on meanwhile.
TEST_F(Window, OpeningACostlyMessageKeepsTheWindowTurning) {
    zrNetLogGUI window;
    window.show();
    load(window, writeLog("Game.log", {{1, denseRelevanceRegionsPayload(65536)}}), kGame);
    ASSERT_EQ(window.model()->messageCount(), 1u);
    int ticksWhileDecoding = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileDecoding += window.view()->isWaitingForTrees(); });
    ticker.start(1);
    window.view()->setExpanded(NodeRef{0, 0}, true);
    EXPECT_EQ(window.view()->rowCount(), 2u);
    EXPECT_EQ(window.view()->rowText(1), QString::fromUtf8("Decoding…"));
    ASSERT_TRUE(processEventsUntil([&] { return !window.view()->isWaitingForTrees(); }));
    EXPECT_GT(ticksWhileDecoding, 0);
    EXPECT_GT(window.view()->rowCount(), 3u);
    EXPECT_EQ(window.view()->nodeAtRow(1), (NodeRef{0, 1}));
}

#ifndef _WIN32
// The process's processor time so far, every thread's, user and system.
qint64 processCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}
#endif

TEST_F(Window, ClientPathCompleterListsProgramsAndDirectories) {
    QDir(workDir.path()).mkdir("Games");
    QDir(workDir.path()).mkdir("Gallery");
    for (const char* name : {"client", "cliff.txt", "Client.exe", "Games/runner", "Games/notes"}) {
        QFile file(workDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    for (const char* name : {"client", "Games/runner"})
        QFile(workDir.filePath(name)).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    zrNetLogGUI window;
    window.show();
    QApplication::setActiveWindow(&window);
    const QString directory = workDir.path() + "/";
    if (clientProgramFilter().executablesOnly) {
        EXPECT_EQ(completionsTyped(window, directory + "cli"), QStringList{directory + "client"});
        EXPECT_EQ(completionsTyped(window, directory + "Ga"), (QStringList{directory + "Gallery", directory + "Games"}));
        EXPECT_EQ(completionsTyped(window, directory + "Games/"), QStringList{directory + "Games/runner"});
        EXPECT_EQ(completionsTyped(window, "cli"), QStringList{directory + "client"});   // from the current directory
        EXPECT_EQ(completionsTyped(window, "Games/r"), QStringList{directory + "Games/runner"});
    } else {
        EXPECT_EQ(completionsTyped(window, directory + "cli"), QStringList{directory + "Client.exe"});
    }
    EXPECT_EQ(completionsTyped(window, directory + "nothing"), QStringList{});
    // The popup shows what was listed, and choosing a line puts it in the field.
    completionsTyped(window, directory + "Ga");
    QCompleter* completer = qobject_cast<QLineEdit*>(window.findChild<QLabel*>()->buddy())->completer();
    ASSERT_TRUE(processEventsUntil([&] { return completer->popup()->isVisible(); }, 10000));
    EXPECT_EQ(completer->popup()->model()->rowCount(), 2);
}

// The completer costs nothing while the field is not edited: the directories
// it has listed may change ten times a second, the idle window takes no
// processor time for it and answers at once; asked again, it lists what is
// there now.
TEST_F(Window, DirectoriesChangingCostTheIdleWindowNothing) {
    const QString directory = workDir.path() + "/";
    const auto createProgram = [&](const QString& name) {
        QFile file(directory + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    for (int i = 0; i < 500; ++i) createProgram(QStringLiteral("tool-%1.exe").arg(i, 3, 10, QLatin1Char('0')));
    zrNetLogGUI window;
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(completionsTyped(window, directory + "tool-00").size(), 10);
    EXPECT_EQ(completionsTyped(window, "tool-49").size(), 10);   // the current directory
    window.view()->setFocus();

    EventLoopWatch watch;
#ifndef _WIN32
    const qint64 cpuBeforeMs = processCpuMs();
#endif
    int changes = 0;
    QTimer churn;
    QObject::connect(&churn, &QTimer::timeout, [&] {
        QFile::remove(directory + QStringLiteral("churn-%1.exe").arg(changes - 1));
        createProgram(QStringLiteral("churn-%1.exe").arg(changes));
        ++changes;
    });
    churn.start(100);
    QElapsedTimer clock;
    clock.start();
    processEventsUntil([&] { return clock.elapsed() >= 5000; });
    churn.stop();
    EXPECT_GE(changes, 25);
#ifndef _WIN32
    // A completer that watched them re-read the directory on every change and
    // took 40 to 100 % of a processor.
    EXPECT_LT(processCpuMs() - cpuBeforeMs, 1000);
#endif
    EXPECT_LT(watch.longestGapMs, 500);
    EXPECT_EQ(completionsTyped(window, directory + "churn-"),
              QStringList{directory + QStringLiteral("churn-%1.exe").arg(changes - 1)});
}

}  // namespace

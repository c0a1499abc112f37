#include "window/zrnetlog_gui.h"

#include "capture/capture_files.h"
#include "window/client_path_completer.h"
#include "capture/log_file.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

std::vector<uint8_t> authRequest(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId); }
std::vector<uint8_t> authReply(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId).netString("a"); }

QPushButton* buttonWithText(QWidget& window, const QString& text) {
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// Answers every message box that comes up while it lives, keeping what each said.
class BoxCatcher {
public:
    struct Box {
        QString title, text, details;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    BoxCatcher() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back({box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                                 box->standardButtons()});
                box->accept();
            }
        });
        poll_.start(5);
    }
    std::vector<Box> boxes;

private:
    QTimer poll_;
};

void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &press);
}

// Each test runs with its own settings store and working directory.
class Window : public ::testing::Test {
protected:
    Window() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        previousDirectory = QDir::currentPath();
        QDir::setCurrent(workDir.path());
    }
    ~Window() override { QDir::setCurrent(previousDirectory); }

    QString writeLog(const QString& name, const std::vector<std::pair<int, std::vector<uint8_t>>>& entries) {
        const QString path = workDir.filePath(name);
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
        uint32_t stamp = 0;
        for (const auto& [direction, payload] : entries) writeLogEntry(file, direction, stamp += 10000, payload);
        std::fclose(file);
        return path;
    }

    std::vector<QString> topTexts(const QTreeWidget& tree) {
        std::vector<QString> texts;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) texts.push_back(tree.topLevelItem(i)->text(0));
        return texts;
    }

    QTemporaryDir settingsDir;
    QTemporaryDir workDir;
    QString previousDirectory;
    DebugCapture debug;
};

TEST_F(Window, LaysOutItsRowsWithTheirTexts) {
    zrNetLogGUI window;
    auto* layout = qobject_cast<QGridLayout*>(window.centralWidget()->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(4, 4, 4, 4));
    ASSERT_EQ(layout->rowCount(), 6);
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
    auto* tree = qobject_cast<QTreeWidget*>(widgetAt(2));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->columnCount(), 1);
    EXPECT_TRUE(tree->isHeaderHidden());
    EXPECT_TRUE(tree->rootIsDecorated());
    EXPECT_EQ(rowWidgets(3), (QStringList{"Velka &Client:", "QLineEdit"}));
    EXPECT_EQ(qobject_cast<QPushButton*>(widgetAt(4))->text(), "&Launch!");
    EXPECT_EQ(rowWidgets(5), (QStringList{"Load GateKeeper Log", "Load Auth Log", "Load Game Log"}));

    EXPECT_TRUE(window.findChild<QCheckBox*>()->isChecked());
    auto* label = window.findChild<QLabel*>();
    auto* clientPath = qobject_cast<QLineEdit*>(
        qobject_cast<QGridLayout*>(widgetAt(3)->layout())->itemAtPosition(0, 1)->widget());
    EXPECT_EQ(label->buddy(), clientPath);
    auto* completer = qobject_cast<ClientPathCompleter*>(clientPath->completer());
    ASSERT_NE(completer, nullptr);
    QFileSystemModel* model = completer->fileSystemModel();
    EXPECT_EQ(model->rootPath(), QDir::currentPath());
    EXPECT_EQ(model->filter(), QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
    // Programs are picked by the name filter "*.exe" on Windows, by their
    // execute permission elsewhere (ClientPathCompleterListsProgramsAndDirectories).
    const ClientProgramFilter programs = clientProgramFilter();
    EXPECT_EQ(model->nameFilters(), programs.nameFilter ? QStringList{programs.nameFilter} : QStringList{});
}

TEST_F(Window, SlotsAreDeclaredInTheirOrder) {
    const QMetaObject& meta = zrNetLogGUI::staticMetaObject;
    QStringList slotNames;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Slot) slotNames << QString::fromLatin1(meta.method(i).name());
    EXPECT_EQ(slotNames, (QStringList{"onLaunch", "onClear", "addNodes", "onSearch", "onLoadGate", "onLoadAuth",
                                  "onLoadGame"}));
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

TEST_F(Window, LoadersAskWithTheirTitlesAndQueueTheirProtocol) {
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
    EXPECT_EQ(window.tree()->topLevelItemCount(), 0);
    buttonWithText(window, "Load GateKeeper Log")->click();
    EXPECT_EQ(titles, (QStringList{"Open Auth Log", "Open Game Log", "Open GateKeeper Log"}));
    EXPECT_EQ(topTexts(*window.tree()),
              (std::vector<QString>{"00000.002 --> Cli2GateKeeper_AuthSrvIpAddressRequest",
                                    "00000.001 <-- GateKeeper2Cli_AuthSrvIpAddressReply"}));
    // Loaded again, the same messages follow the first ones.
    window.onLoadGate();
    EXPECT_EQ(window.tree()->topLevelItemCount(), 4);
    EXPECT_EQ(window.tree()->topLevelItem(2)->text(0), "00000.002 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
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
    EXPECT_EQ(box.details, QDir::toNativeSeparators(missing) + "\n" + QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(window.tree()->topLevelItemCount(), 0);
}

TEST_F(Window, LoadedLogCutShortShowsTheLastMessageIncomplete) {
    zrNetLogGUI window;
    const QString log = writeLog("gk.log", {{0, authRequest(1)}, {0, {0, 0, 5, 0}}});
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    window.onLoadGate();
    ASSERT_EQ(window.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(describeNode(*window.tree()->topLevelItem(1)),
              "00000.002 --> Cli2GateKeeper_PingRequest [fg=#ff0000 bold]\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
}

struct SearchCase {
    const char* name;
    const char* current;   // text of the current node, or "" for none
    const char* searchText;
    const char* expected;  // text of the node made current
};

// Builds:  first (a, b (deep)), ping one, ping two (c)
class Search : public Window {
protected:
    void SetUp() override {
        auto* first = new QTreeWidgetItem(QStringList{"first"});
        window.tree()->addTopLevelItem(first);
        new QTreeWidgetItem(first, QStringList{"a"});
        auto* b = new QTreeWidgetItem(first, QStringList{"b"});
        new QTreeWidgetItem(b, QStringList{"deep PING"});
        window.tree()->addTopLevelItem(new QTreeWidgetItem(QStringList{"00001.000 --> Cli2GateKeeper_PingRequest"}));
        auto* last = new QTreeWidgetItem(QStringList{"last"});
        window.tree()->addTopLevelItem(last);
        new QTreeWidgetItem(last, QStringList{"c"});
    }
    QTreeWidgetItem* find(const QString& text) {
        const auto found = window.tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Runs each case: its current node and search text set, then search.
    template <std::size_t N>
    void expectSearches(const SearchCase (&cases)[N], const std::function<void(QLineEdit*)>& search) {
        QLineEdit* searchText = window.findChildren<QLineEdit*>().first();
        for (const SearchCase& c : cases) {
            SCOPED_TRACE(c.name);
            window.tree()->setCurrentItem(*c.current ? find(c.current) : nullptr);
            searchText->setText(c.searchText);
            search(searchText);
            ASSERT_NE(window.tree()->currentItem(), nullptr);
            EXPECT_EQ(window.tree()->currentItem()->text(0), c.expected);
        }
    }
    zrNetLogGUI window;
};

TEST_F(Search, WalksPreOrderWrappingAroundFromTheNodeAfterTheCurrentOne) {
    const SearchCase cases[] = {
        {"empty text selects the next node", "a", "", "b"},
        {"empty text steps into children", "first", "", "a"},
        {"case is ignored", "", "ping", "deep PING"},
        {"descends before moving on", "b", "ping", "deep PING"},
        {"goes up to the next top-level node", "deep PING", "ping", "00001.000 --> Cli2GateKeeper_PingRequest"},
        {"wraps from the last node to the first", "c", "first", "first"},
        {"wraps into earlier descendants", "last", "deep", "deep PING"},
        {"start node is not tested", "deep PING", "deep", "deep PING"},
    };
    expectSearches(cases, [&](QLineEdit*) { window.onSearch(); });
}

TEST_F(Search, NoMatchKeepsTheCurrentNode) {
    window.tree()->setCurrentItem(find("a"));
    window.findChildren<QLineEdit*>().first()->setText("nowhere");
    window.onSearch();
    EXPECT_EQ(window.tree()->currentItem()->text(0), "a");
}

TEST_F(Search, MatchExpandsItsAncestorsButNotItself) {
    window.findChildren<QLineEdit*>().first()->setText("b");
    window.tree()->setCurrentItem(find("a"));
    window.onSearch();
    EXPECT_TRUE(find("first")->isExpanded());
    EXPECT_FALSE(find("b")->isExpanded());
    window.findChildren<QLineEdit*>().first()->setText("deep");
    window.onSearch();
    EXPECT_TRUE(find("b")->isExpanded());
}

TEST_F(Search, OneTopLevelNodeWithoutCurrentNodeMatchesOnlyDescendants) {
    window.tree()->clear();
    auto* only = new QTreeWidgetItem(QStringList{"only"});
    window.tree()->addTopLevelItem(only);
    new QTreeWidgetItem(only, QStringList{"only child"});
    window.findChildren<QLineEdit*>().first()->setText("only");
    window.onSearch();
    EXPECT_EQ(window.tree()->currentItem()->text(0), "only child");
}

TEST_F(Search, ReturnInTheSearchFieldSearches) {
    QLineEdit* searchText = window.findChildren<QLineEdit*>().first();
    searchText->setText("c");
    window.tree()->setCurrentItem(find("last"));
    emit searchText->returnPressed();
    EXPECT_EQ(window.tree()->currentItem()->text(0), "c");
}

TEST_F(Window, ClearKeepsQueuedMessagesForTheNextDrain) {
    zrNetLogGUI window;
    window.queues().push(LogRecord{0, 0, 0, authRequest(1)});
    window.addNodes();
    window.queues().push(LogRecord{0, 0, 0, authRequest(2)});
    buttonWithText(window, "&Clear output")->click();
    EXPECT_EQ(window.tree()->topLevelItemCount(), 0);
    window.addNodes();
    ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(window.tree()->topLevelItem(0)->child(0)->text(0), "Trans ID: 2");
}

TEST_F(Window, AutoscrollFollowsNewMessagesOnlyWhenOn) {
    zrNetLogGUI window;
    window.show();
    QScrollBar* scrollBar = window.tree()->verticalScrollBar();
    for (int i = 0; i < 200; ++i) window.queues().push(LogRecord{0, 0, 0, authRequest(uint32_t(i))});
    window.addNodes();
    EXPECT_GT(scrollBar->maximum(), 0);
    EXPECT_EQ(scrollBar->value(), scrollBar->maximum());

    scrollBar->setValue(0);
    window.findChild<QCheckBox*>()->setChecked(false);
    for (int i = 0; i < 200; ++i) window.queues().push(LogRecord{0, 0, 0, authRequest(uint32_t(i))});
    window.addNodes();
    EXPECT_EQ(scrollBar->value(), 0);
}

TEST_F(Window, ClearDuringAWaitingDecodeDropsThatMessageSafely) {
    zrNetLogGUI window;
    window.queues().push(LogRecord{0, 0, 0, authRequest(1)});
    window.addNodes();
    window.queues().setFeedOpen(true);
    window.queues().push(LogRecord{0, 0, 0, {2, 0, 7}});   // waits for the rest of its Trans ID
    QTimer::singleShot(0, &window, [&] { window.onClear(); });
    QTimer::singleShot(150, &window, [&] {
        window.queues().push(LogRecord{0, 0, 0, {0, 0, 0}});
        window.queues().push(LogRecord{0, 0, 0, authRequest(9)});
        window.queues().setFeedOpen(false);
    });
    window.addNodes();
    EXPECT_EQ(describeTree(*window.tree()),
              "00000.000 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n"
              "  Trans ID: 9\n");
}

TEST_F(Window, CloseDuringAWaitingDecodeEndsTheRead) {
    zrNetLogGUI window;
    window.show();
    window.queues().setFeedOpen(true);
    window.queues().push(LogRecord{0, 1, 0, {2, 0, 7}});
    QTimer::singleShot(50, &window, [&] { window.close(); });
    window.addNodes();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(describeTree(*window.tree()),
              "00000.000 <-- GateKeeper2Cli_AuthSrvIpAddressReply [fg=#ff0000 bold]\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
}

TEST_F(Window, LongLoadShowsProgress) {
    zrNetLogGUI window;
    window.show();
    window.setProgressDelay(0);
    std::vector<std::pair<int, std::vector<uint8_t>>> entries;
    for (int i = 0; i < 3000; ++i) entries.push_back({i % 2, i % 2 ? authReply(uint32_t(i)) : authRequest(uint32_t(i))});
    const QString log = writeLog("big.log", entries);
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    QStringList labelsSeen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = window.findChild<QProgressDialog*>()) labelsSeen << dialog->labelText();
    });
    watcher.start(0);
    window.onLoadGate();
    watcher.stop();
    EXPECT_TRUE(labelsSeen.contains("Reading big.log..."));
    EXPECT_TRUE(labelsSeen.contains("Decoding messages..."));
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
    EXPECT_EQ(window.tree()->topLevelItemCount(), 3000);
}

// A GateKeeper log of requests with Trans IDs 0, 1, ...
QString writeRequests(const QTemporaryDir& dir, const QString& name, int count) {
    const QString path = dir.filePath(name);
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    for (int i = 0; i < count; ++i) writeLogEntry(file, 0, uint32_t(i) * 10000, authRequest(uint32_t(i)));
    std::fclose(file);
    return path;
}

// Every top node a complete request, in the order of their Trans IDs from 0.
void expectCompleteRequestsInOrder(const QTreeWidget& tree) {
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree.topLevelItem(i);
        ASSERT_EQ(top->childCount(), 1) << i;
        ASSERT_EQ(top->child(0)->text(0), QStringLiteral("Trans ID: %1").arg(i));
    }
}

TEST_F(Window, CancelStopsTheLoadAfterTheCurrentMessageAndKeepsWhatWasDecoded) {
    constexpr int kRecords = 60000;
    zrNetLogGUI window;
    window.show();
    window.setProgressDelay(0);
    const QString log = writeRequests(workDir, "many.log", kRecords);
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    int shownAtCancel = -1;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = window.findChild<QProgressDialog*>();
        if (shownAtCancel >= 0 || dialog == nullptr || window.tree()->topLevelItemCount() == 0) return;
        shownAtCancel = window.tree()->topLevelItemCount();
        dialog->findChild<QPushButton*>()->click();
    });
    watcher.start(0);
    BoxCatcher catcher;
    window.onLoadGate();
    watcher.stop();

    ASSERT_GT(shownAtCancel, 0);
    EXPECT_GE(window.tree()->topLevelItemCount(), shownAtCancel);
    EXPECT_LT(window.tree()->topLevelItemCount(), kRecords);
    expectCompleteRequestsInOrder(*window.tree());
    EXPECT_TRUE(catcher.boxes.empty());
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
    EXPECT_FALSE(window.isLoading());
    EXPECT_TRUE(buttonWithText(window, "Load GateKeeper Log")->isEnabled());
    // Loaded again, it runs to its end.
    window.onClear();
    window.onLoadGate();
    EXPECT_EQ(window.tree()->topLevelItemCount(), kRecords);
}

TEST_F(Window, LoadButtonsWaitWhileALoadRuns) {
    zrNetLogGUI window;
    window.show();
    window.setProgressDelay(0);
    const QString log = writeRequests(workDir, "many.log", 20000);
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    bool enabledDuringLoad = true;
    QTimer::singleShot(0, [&] { enabledDuringLoad = buttonWithText(window, "Load Auth Log")->isEnabled(); });
    window.onLoadGate();
    EXPECT_FALSE(enabledDuringLoad);
    EXPECT_TRUE(buttonWithText(window, "Load Auth Log")->isEnabled());
}

TEST_F(Window, ClosingDuringALoadStopsItSavesTheSettingsAndEndsTheProgram) {
    constexpr int kRecords = 60000;
    zrNetLogGUI window;
    window.show();
    window.setProgressDelay(0);
    qobject_cast<QLineEdit*>(window.findChild<QLabel*>()->buddy())->setText("/opt/Velka/client");
    const QString log = writeRequests(workDir, "many.log", kRecords);
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (window.isVisible() && window.tree()->topLevelItemCount() > 0) window.close();
    });
    watcher.start(0);
    BoxCatcher catcher;
    // As in the program: the load runs from the event loop, which ends when
    // the window has closed (or, failing that, after a minute with status 2).
    QTimer::singleShot(0, &window, [&] { window.onLoadGate(); });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QApplication::exec(), 0);
    watcher.stop();

    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isLoading());
    EXPECT_GT(window.tree()->topLevelItemCount(), 0);
    EXPECT_LT(window.tree()->topLevelItemCount(), kRecords);
    EXPECT_TRUE(catcher.boxes.empty());
    QSettings settings(QStringLiteral("Dravik"), QStringLiteral("zrNetLog"));
    EXPECT_EQ(settings.value("ClientPath").toString(), "/opt/Velka/client");
    EXPECT_EQ(settings.value("Geometry").toRect(), window.geometry());
}

struct BadFileCase {
    const char* name;
    QByteArray contents;
    int messagesShown;
    const char* text;
    const char* details;   // after the file's path and a line feed
    bool debugText;        // getChunk's "Unexpected character in input"
};

TEST_F(Window, LogsThatYieldNothingOrStopEarlyAreReported) {
    const QByteArray twoEntries = "[>>> 10000]\n02 00 01 00 00 00\n[>>> 20000]\n02 00 02 00 00 00\n";
    const BadFileCase cases[] = {
        {"empty file", "", 0, "No messages in log file", "The file is empty.", false},
        {"binary file", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10), 0, "No messages in log file",
         "Reading stopped at line 1, which does not begin a log entry such as \"[>>> 1234]\".", true},
        {"text file", "Tomas left the Workshop\nDoor01 stays shut\n", 0, "No messages in log file",
         "Reading stopped at line 1, which does not begin a log entry such as \"[>>> 1234]\".", true},
        {"log with a broken entry", twoEntries + "[=== 30000]\n02 00 03 00 00 00\n", 2, "Log file read in part",
         "Reading stopped at line 5, which does not begin a log entry such as \"[>>> 1234]\". The 2 records "
         "before it were loaded.", true},
        {"log with a note after its entries", twoEntries + "[note] Nadia opened Door01\n", 2, "Log file read in part",
         "Reading stopped at line 5, which does not begin a log entry such as \"[>>> 1234]\". The 2 records "
         "before it were loaded.", true},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        zrNetLogGUI window;
        const QString path = workDir.filePath("bad.log");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();
        window.setFileChooser([&](QWidget*, const QString&) { return path; });
        debug.clear();
        BoxCatcher catcher;
        window.onLoadGate();
        EXPECT_EQ(window.tree()->topLevelItemCount(), c.messagesShown);
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(catcher.boxes[0].text, c.text);
        EXPECT_EQ(catcher.boxes[0].details, QDir::toNativeSeparators(path) + "\n" + c.details);
        EXPECT_EQ(debug.text(), c.debugText ? "[getChunk]\nUnexpected character in input\n" : "");
    }
}

TEST_F(Window, GoodLogShowsNoBox) {
    zrNetLogGUI window;
    const QString log = writeRequests(workDir, "good.log", 3);
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    BoxCatcher catcher;
    window.onLoadGate();
    EXPECT_EQ(window.tree()->topLevelItemCount(), 3);
    EXPECT_TRUE(catcher.boxes.empty());
}

// Builds:  top (Trans ID: 7, group (two lines, back\slash)), next
class TreeActions : public Window {
protected:
    void SetUp() override {
        window.resize(400, 300);
        window.show();
        top = new QTreeWidgetItem(QStringList{"00001.000 --> Cli2GateKeeper_AuthSrvIpAddressRequest"});
        window.tree()->addTopLevelItem(top);
        new QTreeWidgetItem(top, QStringList{"Trans ID: 7"});
        group = new QTreeWidgetItem(top, QStringList{"group"});
        new QTreeWidgetItem(group, QStringList{"line one\nline two"});
        new QTreeWidgetItem(group, QStringList{"back\\slash"});
        window.tree()->addTopLevelItem(new QTreeWidgetItem(QStringList{"next"}));
        QApplication::clipboard()->clear();
    }
    QAction* action(const QString& text) {
        for (QAction* candidate : window.tree()->actions())
            if (candidate->text() == text) return candidate;
        return nullptr;
    }
    zrNetLogGUI window;
    QTreeWidgetItem* top = nullptr;
    QTreeWidgetItem* group = nullptr;
};

TEST_F(TreeActions, CtrlCCopiesTheCurrentNodeWithItsSubtreeAsIndentedText) {
    window.tree()->setCurrentItem(top);
    window.tree()->setFocus();
    QTest::keyClick(window.tree(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "00001.000 --> Cli2GateKeeper_AuthSrvIpAddressRequest\n"
              "  Trans ID: 7\n"
              "  group\n"
              "    line one\\nline two\n"
              "    back\\\\slash\n");
    window.tree()->setCurrentItem(group);
    action("&Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "group\n  line one\\nline two\n  back\\\\slash\n");
}

TEST_F(TreeActions, ContextMenuOffersCopyExpandAllBelowAndCollapseAll) {
    EXPECT_EQ(window.tree()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList texts;
    for (QAction* candidate : window.tree()->actions()) texts << candidate->text();
    EXPECT_EQ(texts, (QStringList{"&Copy", "&Expand all below", "C&ollapse all"}));

    window.tree()->setCurrentItem(top);
    action("&Expand all below")->trigger();
    EXPECT_TRUE(top->isExpanded());
    EXPECT_TRUE(group->isExpanded());
    EXPECT_FALSE(window.tree()->topLevelItem(1)->isExpanded());
    action("C&ollapse all")->trigger();
    EXPECT_FALSE(top->isExpanded());
    EXPECT_FALSE(group->isExpanded());
}

TEST_F(Search, ShiftReturnSearchesBackwardsWrappingAround) {
    const SearchCase cases[] = {
        {"previous node is the last descendant of the previous sibling",
         "00001.000 --> Cli2GateKeeper_PingRequest", "", "deep PING"},
        {"parent comes before its first child", "a", "", "first"},
        {"wraps from the first node to the last", "first", "", "c"},
        {"case is ignored", "last", "ping", "00001.000 --> Cli2GateKeeper_PingRequest"},
        {"skips later nodes backwards", "c", "deep", "deep PING"},
        {"start node is not tested", "deep PING", "deep", "deep PING"},
    };
    expectSearches(cases, [](QLineEdit* searchText) { pressKey(searchText, Qt::Key_Return, Qt::ShiftModifier); });
    // Return alone searches forwards, Shift with the keypad's Enter backwards.
    QLineEdit* searchText = window.findChildren<QLineEdit*>().first();
    window.tree()->setCurrentItem(find("a"));
    searchText->setText("");
    QTest::keyClick(searchText, Qt::Key_Return);
    EXPECT_EQ(window.tree()->currentItem()->text(0), "b");
    pressKey(searchText, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    EXPECT_EQ(window.tree()->currentItem()->text(0), "a");
}

TEST_F(Search, NotFoundColoursTheSearchFieldUntilItsTextChanges) {
    QLineEdit* searchText = window.findChildren<QLineEdit*>().first();
    const QColor normal = searchText->palette().color(QPalette::Base);
    window.tree()->setCurrentItem(find("a"));
    searchText->setText("Harbor");
    window.onSearch();
    EXPECT_EQ(window.tree()->currentItem()->text(0), "a");
    const QColor warning = searchText->palette().color(QPalette::Base);
    EXPECT_NE(warning, normal);
    pressKey(searchText, Qt::Key_Return, Qt::ShiftModifier);   // backwards finds nothing either
    EXPECT_EQ(searchText->palette().color(QPalette::Base), warning);
    searchText->setText("Harbo");
    EXPECT_EQ(searchText->palette().color(QPalette::Base), normal);
    searchText->setText("deep");
    window.onSearch();
    EXPECT_EQ(searchText->palette().color(QPalette::Base), normal);
}

TEST_F(Window, MatchIsScrolledToTheMiddleOfTheView) {
    zrNetLogGUI window;
    window.resize(500, 640);
    window.show();
    for (int i = 0; i < 2000; ++i) {
        auto* top = new QTreeWidgetItem(QStringList{QStringLiteral("message %1").arg(i)});
        new QTreeWidgetItem(top, QStringList{QStringLiteral("Trans ID: %1").arg(i)});
        window.tree()->addTopLevelItem(top);
    }
    window.findChildren<QLineEdit*>().first()->setText("Trans ID: 1500");
    window.onSearch();
    QTreeWidgetItem* match = window.tree()->currentItem();
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->text(0), "Trans ID: 1500");
    const QRect row = window.tree()->visualItemRect(match);
    const int middle = window.tree()->viewport()->height() / 2;
    EXPECT_LE(std::abs(row.center().y() - middle), row.height()) << row.center().y() << " vs " << middle;
}

TEST_F(Window, ClientPathCompleterListsProgramsAndDirectories) {
    QDir(workDir.path()).mkdir("Games");
    for (const char* name : {"client", "cliff.txt"}) {
        QFile file(workDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    QFile(workDir.filePath("client")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    zrNetLogGUI window;
    window.show();
    QCompleter* completer = qobject_cast<QLineEdit*>(window.findChild<QLabel*>()->buddy())->completer();
    const auto completions = [&](const QString& prefix) {
        QStringList found;
        QDeadlineTimer deadline(10000);
        do {
            // The file system is read in the background: ask again until it has come.
            completer->setCompletionPrefix(prefix);
            found.clear();
            for (int row = 0; completer->setCurrentRow(row); ++row) found << completer->currentCompletion();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (found.isEmpty() && !deadline.hasExpired());
        QTest::qWait(200);
        completer->setCompletionPrefix(prefix);
        found.clear();
        for (int row = 0; completer->setCurrentRow(row); ++row) found << completer->currentCompletion();
        return found;
    };
    const QString directory = workDir.path() + "/";
    if (clientProgramFilter().executablesOnly) {
        EXPECT_EQ(completions(directory + "cli"), QStringList{directory + "client"});
        EXPECT_EQ(completions(directory + "G"), QStringList{directory + "Games"});
        EXPECT_EQ(completions("cli"), QStringList{directory + "client"});   // from the current directory
    }
}

}  // namespace

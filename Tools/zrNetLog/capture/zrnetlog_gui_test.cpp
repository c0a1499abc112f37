#include "capture/zrnetlog_gui.h"

#include "capture/capture_files.h"
#include "capture/log_file.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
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
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::vector<uint8_t> authRequest(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId); }
std::vector<uint8_t> authReply(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId).netString("a"); }

QPushButton* buttonWithText(QWidget& window, const QString& text) {
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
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
    auto* model = qobject_cast<QFileSystemModel*>(clientPath->completer()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->rootPath(), QDir::currentPath());
    // Programs are picked by the name filter "*.exe" on Windows, by their
    // execute permission elsewhere (ClientPathCompleterListsPrograms).
    const ClientProgramFilter programs = clientProgramFilter();
    if (programs.executablesOnly) {
        EXPECT_EQ(model->filter(), QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
        EXPECT_EQ(model->nameFilters(), QStringList{});
    } else {
        EXPECT_EQ(model->filter(), QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(model->nameFilters(), QStringList{"*.exe"});
    }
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
    window.setFileChooser([&](QWidget*, const QString&) { return workDir.filePath("missing.log"); });
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->accept();
    });
    window.onLoadGate();
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "Cannot open log file");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);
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
    QLineEdit* searchText = window.findChildren<QLineEdit*>().first();
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        window.tree()->setCurrentItem(*c.current ? find(c.current) : nullptr);
        searchText->setText(c.searchText);
        window.onSearch();
        ASSERT_NE(window.tree()->currentItem(), nullptr);
        EXPECT_EQ(window.tree()->currentItem()->text(0), c.expected);
    }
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

}  // namespace

// The real window (offscreen) under random use for a bounded time, as a new
// user tries it: loads of good, hostile and broken logs and of paths that are
// no regular files, cancelled loads, floods from the stand-in client (two
// launches at once too), searches, clears, copies, the client path typed
// while files come and go in the current directory, restarts. Every few
// actions the window is let settle, and its tree must hold exactly the
// messages that zrNetLogDump prints of what it was given; every copy must be
// what the tree shows; the event loop must never stop for more than a second.
//
// ZR_RANDOM_SEED repeats a run (a failure prints the seed and the last
// actions); ZR_RANDOM_SECONDS sets how long the actions go on (60 s).
#include "window/zrnetlog_gui.h"

#include "capture/log_file.h"
#include "capture/pipe_thread.h"
#include "analysis/tree_writer.h"
#include "testing/decode_harness.h"
#include "testing/event_loop_watch.h"
#include "testing/event_wait.h"
#include "testing/hostile_messages.h"
#include "testing/payload_builder.h"
#include "testing/sample_traffic.h"
#include "testing/window_helpers.h"
#include "analysis/message_names.h"
#include "window/client_path_completer.h"
#include "window/statistics_window.h"
#include "window/traffic_model.h"
#include "window/traffic_statistics.h"
#include "window/traffic_view.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using Messages = std::vector<std::string>;

// A dump's text cut into its messages: each top line with the lines below it.
Messages messagesOf(const std::string& dump) {
    Messages messages;
    std::size_t start = 0;
    while (start < dump.size()) {
        std::size_t end = dump.find('\n', start);
        while (end != std::string::npos && end + 1 < dump.size() && dump[end + 1] == ' ')
            end = dump.find('\n', end + 1);
        end = end == std::string::npos ? dump.size() : end + 1;
        messages.push_back(dump.substr(start, end - start));
        start = end;
    }
    return messages;
}

// The text of a message and its subtree as the window holds it.
std::string textOf(const DisplayNode& node) {
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    writeSubtreeText(node, text);
    return text.data().toStdString();
}

// A log the window may be given, and what the dump prints of it.
struct LogCase {
    QString path;
    int protocolIndex;
    Messages messages;
};

// Something the window was given since its tree was last emptied: a load, or
// a client's capture. Its messages must all show once it has run whole; they
// may show in part when it was cancelled or a clear came while it ran.
struct Given {
    const Messages* messages;
    bool whole;
    bool running;
    std::string what;
};

constexpr uint32_t kFloodRecords = 2000;

class RandomUse : public ::testing::Test {
protected:
    RandomUse() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        previousDirectory = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        qputenv("ZR_FLOOD_RECORDS", QByteArray::number(kFloodRecords));
        const QByteArray seedText = qgetenv("ZR_RANDOM_SEED");
        seed = seedText.isEmpty() ? std::random_device{}() : uint32_t(seedText.toULong());
        const QByteArray secondsText = qgetenv("ZR_RANDOM_SECONDS");
        seconds = secondsText.isEmpty() ? 60 : secondsText.toInt();
        random.seed(seed);
    }
    ~RandomUse() override {
        window.reset();
        QDir::setCurrent(previousDirectory);
    }

    QString writeLog(const QString& name, const std::vector<std::pair<int, std::vector<uint8_t>>>& entries) {
        const QString path = logDir.filePath(name);
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
        uint32_t stamp = 0;
        for (const auto& [direction, payload] : entries) writeLogEntry(file, direction, stamp += 10000, payload);
        std::fclose(file);
        return path;
    }
    QString writeSample(const QString& name, int protocolIndex, uint64_t bytes) {
        const QString path = logDir.filePath(name);
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
        writeSampleLog(file, protocolIndex, bytes, seed);
        std::fclose(file);
        return path;
    }
    QString writeText(const QString& name, const QByteArray& contents) {
        const QString path = logDir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return path;
    }
    LogCase logCase(const QString& path, int protocolIndex) {
        return {path, protocolIndex, messagesOf(dumpText(path, protocolIndex))};
    }

    // The logs and the paths the actions use, and what the dump prints of them.
    void prepare() {
        const std::vector<uint8_t> ping = PayloadBuilder().u16(0).u32(250);
        goodLogs = {
            logCase(writeSample("GateKeeper.log", kGateKeeper, 30000), kGateKeeper),
            logCase(writeSample("Auth.log", kAuth, 60000), kAuth),
            logCase(writeSample("Game.log", kGame, 80000), kGame),
            logCase(writeLog("hostile-game.log", {{1, ping}, {1, notifyEventFloodPayload(3000)},
                                                  {1, denseRelevanceRegionsPayload(300)}, {0, ping},
                                                  {1, nestedGameMessagesPayload(3, 100000)}, {1, ping}}),
                    kGame),
            logCase(writeLog("hostile-auth.log", {{1, PayloadBuilder().u16(3).u32(77)}, {1, longNodeListPayload(20000)}}),
                    kAuth),
        };
        const QByteArray twoEntries = "[>>> 10000]\n02 00 01 00 00 00\n[>>> 20000]\n02 00 02 00 00 00\n";
        brokenLogs = {
            logCase(writeLog("cut-short.log", {{0, PayloadBuilder().u16(2).u32(1)}, {0, {0, 0, 5, 0}}}), kGateKeeper),
            logCase(writeText("broken-entry.log", twoEntries + "[=== 30000]\n02 00 03 00 00 00\n"), kGateKeeper),
            logCase(writeText("empty.log", ""), kAuth),
            logCase(writeText("binary.log", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10)), kGame),
            logCase(writeText("notes.log", "Tomas left the Workshop\nDoor01 stays shut\n"), kGateKeeper),
        };
        bigLog = logCase(writeSample("big-Game.log", kGame, 4000000), kGame);
        notFiles = {logDir.path(), logDir.filePath("missing.log")};
#ifndef _WIN32
        const QString fifo = logDir.filePath("fifo.log");
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        notFiles << fifo << QStringLiteral("/dev/zero");
#endif
        std::vector<std::pair<int, std::vector<uint8_t>>> flood;
        for (uint32_t i = 0; i < kFloodRecords; ++i) flood.push_back({0, PayloadBuilder().u16(0).u32(5).u32(i).u32(0)});
        {
            // The flood client's records, with its time stamps.
            const QString path = logDir.filePath("flood.log");
            std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
            for (uint32_t i = 0; i < kFloodRecords; ++i) writeLogEntry(file, 0, i * 10000, flood[i].second);
            std::fclose(file);
            floodMessages = messagesOf(dumpText(path, kGateKeeper));
        }
        for (int i = 0; i < 40; ++i) {
            QFile program(workDir.filePath(QStringLiteral("tool-%1").arg(i)));
            program.open(QIODevice::WriteOnly);
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    void openWindow() {
        // Each window listens at a place of its own: a client launched by the
        // window before cannot reach this one.
        runtimeDirs.push_back(std::make_unique<QTemporaryDir>());
        qputenv("XDG_RUNTIME_DIR", runtimeDirs.back()->path().toLocal8Bit());
        window = std::make_unique<zrNetLogGUI>();
        window->resize(600, 500);
        window->show();
        given.clear();
        shownTexts.clear();
    }

    uint32_t pick(uint32_t count) { return std::uniform_int_distribution<uint32_t>(0, count - 1)(random); }
    void note(const std::string& action) {
        actions.push_back(action);
        if (actions.size() > 40) actions.pop_front();
    }

    QLineEdit* clientPath() { return qobject_cast<QLineEdit*>(window->findChild<QLabel*>()->buddy()); }
    QLineEdit* searchField() { return window->findChildren<QLineEdit*>().first(); }
    PipeThread* captureThread() { return window->findChild<PipeThread*>(); }

    // Settled: no load, no search, no client read, nothing left to decode.
    bool isSettled() {
        return !window->isLoading() && !window->isSearching() &&
               (captureThread() == nullptr || captureThread()->clientsReading() == 0) && !window->isDecoding();
    }

    void finishRunningLoad() {
        for (Given& each : given)
            if (each.running && each.what.starts_with("load")) each.running = window->isLoading();
    }

    // Loads a log through the button of its protocol, as a user picks it.
    void load(const LogCase& log, bool cancel) {
        const char* buttons[] = {"Load GateKeeper Log", "Load Auth Log", "Load Game Log"};
        bool asked = false;
        window->setFileChooser([&](QWidget*, const QString&) {
            asked = true;
            return log.path;
        });
        window->setProgressDelay(cancel || pick(2) == 0 ? 0 : 1000);
        const std::size_t boxesBefore = boxes.boxes.size();
        buttonWithText(*window, buttons[log.protocolIndex])->click();
        if (!asked) return;   // a load runs: the buttons wait
        if (!window->isLoading()) {
            ASSERT_TRUE(notFiles.contains(log.path)) << log.path.toStdString();
            ASSERT_EQ(boxes.boxes.size(), boxesBefore + 1) << log.path.toStdString();
            EXPECT_EQ(boxes.boxes.back().text, "Cannot open log file");
            return;
        }
        given.push_back({&log.messages, true, true, "load " + QFileInfo(log.path).fileName().toStdString()});
        if (!cancel) return;
        Given& loading = given.back();
        const bool shown = processEventsUntil(
            [&] {
                auto* dialog = window->findChild<QProgressDialog*>();
                return !window->isLoading() || (dialog != nullptr && dialog->isVisible());
            },
            10000);
        if (!shown || !window->isLoading()) return;
        window->findChild<QProgressDialog*>()->findChild<QPushButton*>()->click();
        loading.whole = false;
    }

    void launch() {
        clientPath()->setText(QStringLiteral(ZRNETLOGFLOODCLIENT_PATH));
        buttonWithText(*window, "&Launch!")->click();
        given.push_back({&floodMessages, true, true, "capture"});
    }

    void clear() {
        buttonWithText(*window, "&Clear output")->click();
        finishRunningLoad();
        // What ran to its end has gone with the tree; what still runs may
        // show what it decodes from now on.
        std::vector<Given> kept;
        for (const Given& each : given)
            if (each.running) kept.push_back({each.messages, false, true, each.what});
        given = kept;
        shownTexts.clear();
    }

    void search() {
        const QString texts[] = {"Trans ID: 1", "ping", "nobody says this", "", "Harbor", "Build"};
        searchField()->setText(texts[pick(std::size(texts))]);
        switch (pick(3)) {
        case 0: window->onSearch(); break;
        case 1: QTest::keyClick(searchField(), Qt::Key_Return, Qt::ShiftModifier); break;
        default: buttonWithText(*window, "&Search...")->click(); break;
        }
        if (pick(3) == 0) {
            QTest::qWait(int(pick(200)));
            QTest::keyClick(searchField(), Qt::Key_Escape);
        }
    }

    // Copies a message's top line with its subtree: the clipboard must hold
    // what the tree shows of it.
    void copy() {
        const uint64_t count = window->model()->messageCount();
        if (count == 0) return;
        const uint64_t message = std::uniform_int_distribution<uint64_t>(0, count - 1)(random);
        QApplication::clipboard()->clear();
        // A live capture's pairing may add a line to the message meanwhile
        // (a reply, or "[No reply]" at its end): the copy is the tree of the
        // moment it was made, before or after.
        watch.pause();
        const std::string before = textOf(*window->model()->tree(message, 60000)->firstTop());
        watch.resume();
        window->view()->setCurrentNode(NodeRef{message, 0});
        window->view()->setFocus();
        QTest::keyClick(window->view(), Qt::Key_C, Qt::ControlModifier);
        ASSERT_TRUE(processEventsUntil([] { return !QApplication::clipboard()->text().isEmpty(); }, 60000));
        watch.pause();
        const std::string after = textOf(*window->model()->tree(message, 60000)->firstTop());
        const std::string copied = QApplication::clipboard()->text().toStdString();
        EXPECT_TRUE(copied == before || copied == after) << copied << "\nshown before:\n" << before << "\nafter:\n" << after;
        watch.resume();
    }

    void typeClientPath() {
        const QString prefixes[] = {"tool-1", "churn-", workDir.path() + "/t", "nothing-", "tool-3"};
        completionsTyped(*window, prefixes[pick(std::size(prefixes))]);
        window->view()->setFocus();
    }

    void navigate() {
        const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home,
                                Qt::Key_Right, Qt::Key_Left, Qt::Key_Asterisk};
        window->view()->setFocus();
        for (uint32_t i = 0, n = 1 + pick(5); i < n; ++i) QTest::keyClick(window->view(), keys[pick(std::size(keys))]);
    }

    void restart() {
        window->close();
        window.reset();
        openWindow();
    }

    // Opens the Statistics window on one of its tabs, or closes it.
    void statistics() {
        StatisticsWindow* shown = window->statisticsWindow();
        if (shown != nullptr && shown->isVisible() && pick(2) == 0) {
            shown->close();
            return;
        }
        window->showStatistics(int(pick(2)));
    }

    // Once counted, the statistics count every message the window holds,
    // each under the name its top line shows.
    void checkStatistics() {
        StatisticsWindow* shown = window->statisticsWindow();
        if (shown == nullptr || !shown->isVisible()) return;
        ASSERT_TRUE(processEventsUntil([&] { return shown->statistics().isUpToDate(); }, 120000))
            << "the statistics do not settle";
        watch.pause();
        std::map<QString, uint64_t> names;
        DisplayTree top;
        for (uint64_t i = 0; i < window->model()->messageCount(); ++i) {
            top.clear();
            ++names[messageNameOf(*top.appendTopNode(window->model()->topLine(i).text)).toString()];
        }
        std::map<QString, uint64_t> counted;
        uint64_t all = 0;
        for (int line = 0; line < IoBins::kLines; ++line) {
            const TrafficStatistics::SectionStats& section = shown->statistics().section(line);
            all += section.count;
            for (const TrafficStatistics::NameStats& name : section.names) counted[name.name] += name.count;
        }
        watch.resume();
        ASSERT_EQ(all, window->model()->messageCount());
        ASSERT_EQ(counted, names);
    }

    void act() {
        switch (pick(21)) {
        case 0: case 1: case 2: {
            const LogCase& log = goodLogs[pick(uint32_t(goodLogs.size()))];
            note("load " + log.path.toStdString());
            load(log, false);
            break;
        }
        case 3: {
            const LogCase& log = brokenLogs[pick(uint32_t(brokenLogs.size()))];
            note("load broken " + log.path.toStdString());
            load(log, false);
            break;
        }
        case 4: {
            notFileCase.path = notFiles[int(pick(uint32_t(notFiles.size())))];
            notFileCase.protocolIndex = int(pick(3));
            note("load no regular file " + notFileCase.path.toStdString());
            load(notFileCase, false);
            break;
        }
        case 5: note("load and cancel"); load(bigLog, true); break;
        case 6: case 7: note("launch"); launch(); break;
        case 8:
            note("launch twice");
            launch();
            QTest::qWait(300);
            launch();
            break;
        case 9: note("clear"); clear(); break;
        case 10: case 11: note("search"); search(); break;
        case 12: note("copy"); copy(); break;
        case 13:
            note("expand all below / collapse all");
            if (window->model()->messageCount() > 0) {
                window->view()->setCurrentNode(NodeRef{window->model()->messageCount() - 1, 0});
                window->view()->expandAllBelow(NodeRef{window->model()->messageCount() - 1, 0});
            }
            if (pick(2) == 0) window->view()->collapseAll();
            break;
        case 14: note("type a client path"); typeClientPath(); break;
        case 15: case 16: note("navigate"); navigate(); break;
        case 17: note("autoscroll"); window->findChild<QCheckBox*>()->toggle(); break;
        case 18: note("restart"); restart(); break;
        case 19: note("statistics"); statistics(); break;
        default: note("wait"); QTest::qWait(int(50 + pick(400))); break;
        }
        QTest::qWait(int(pick(60)));
    }

    // Lets the window settle, then compares its tree with what it was given:
    // every message of what ran whole shows, and nothing shows that was not
    // given.
    void check() {
        QElapsedTimer clock;
        clock.start();
        std::map<std::string, int> shown, missing;
        for (;;) {
            ASSERT_TRUE(processEventsUntil([&] { return isSettled(); }, 120000)) << "the window does not settle";
            QTest::qWait(150);   // what was decoded is collected
            if (!isSettled()) continue;
            finishRunningLoad();
            watch.pause();
            const uint64_t count = window->model()->messageCount();
            for (uint64_t i = shownTexts.size(); i < count; ++i)
                shownTexts.push_back(textOf(*window->model()->tree(i, 60000)->firstTop()));
            shown.clear();
            for (const std::string& text : shownTexts) ++shown[text];
            missing.clear();
            std::map<std::string, int> needed;
            for (const Given& each : given)
                if (each.whole)
                    for (const std::string& text : *each.messages) ++needed[text];
            for (const auto& [text, times] : needed)
                if (shown[text] < times) missing[text] = times - shown[text];
            watch.resume();
            // A client launched a moment ago may not have connected yet.
            if (missing.empty() || clock.elapsed() > 60000) break;
            QTest::qWait(200);
        }
        for (Given& each : given) each.running = false;
        ASSERT_TRUE(missing.empty()) << missing.size() << " messages missing, such as:\n" << missing.begin()->first;
        checkStatistics();
        std::map<std::string, int> allowed;
        for (const Given& each : given)
            for (const std::string& text : *each.messages) ++allowed[text];
        for (const auto& [text, times] : shown)
            ASSERT_LE(times, allowed[text]) << "shown " << times << " times, given " << allowed[text] << ":\n" << text;
    }

    QTemporaryDir settingsDir, workDir, logDir;
    std::vector<std::unique_ptr<QTemporaryDir>> runtimeDirs;
    QString previousDirectory;
    uint32_t seed = 0;
    int seconds = 60;
    std::mt19937 random;
    DebugCapture debug;
    BoxCatcher boxes;
    EventLoopWatch watch;

    std::vector<LogCase> goodLogs, brokenLogs;
    LogCase bigLog, notFileCase;
    QStringList notFiles;
    Messages floodMessages;

    std::unique_ptr<zrNetLogGUI> window;
    std::vector<Given> given;
    std::vector<std::string> shownTexts;
    std::deque<std::string> actions;
};

TEST_F(RandomUse, TheTreeIsWhatTheDumpPrintsAndTheWindowKeepsTurning) {
    SCOPED_TRACE("ZR_RANDOM_SEED=" + std::to_string(seed));
    watch.pause();
    prepare();
    // Files come and go in the current directory all along, ten times a second.
    int churned = 0;
    QTimer churn;
    QObject::connect(&churn, &QTimer::timeout, [&] {
        QFile::remove(workDir.filePath(QStringLiteral("churn-%1").arg(churned - 1)));
        QFile program(workDir.filePath(QStringLiteral("churn-%1").arg(churned++)));
        program.open(QIODevice::WriteOnly);
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    churn.start(100);
    openWindow();
    watch.resume();

    QElapsedTimer clock;
    clock.start();
    int actionCount = 0;
    std::string longestGapAction;
    while (clock.elapsed() < qint64(seconds) * 1000 && !HasFatalFailure()) {
        const qint64 longestBefore = watch.longestGapMs;
        act();
        if (++actionCount % 12 == 0) {
            note("check");
            check();
        }
        if (watch.longestGapMs > longestBefore) longestGapAction = actions.back();
    }
    if (!HasFatalFailure()) {
        note("check");
        check();
    }
    churn.stop();
    EXPECT_LT(watch.longestGapMs, 1000);
    // Clients end in order, between their records.
    EXPECT_EQ(debug.text().find("[Error reading pipe]"), std::string::npos);
    EXPECT_EQ(debug.text().find("[Error waiting for client]"), std::string::npos);
    if (HasFailure()) {
        std::string last;
        for (const std::string& action : actions) last += "  " + action + "\n";
        ADD_FAILURE() << actionCount << " actions, the last ones:\n" << last;
    }
    std::printf("%d actions in %lld ms, longest event-loop gap %lld ms (%s), seed %u\n", actionCount,
                static_cast<long long>(clock.elapsed()), static_cast<long long>(watch.longestGapMs),
                longestGapAction.c_str(), seed);
}

}  // namespace

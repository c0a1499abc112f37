#pragma once

// The fixture of the window's tests: a settings store and a working
// directory of each test's own, logs written there, loads and captures that
// wait for their end, and the window's tree as text to compare with the dump.
// Built into each test program that includes it, with ZRNETLOGDUMP_PATH
// naming the zrNetLogDump program.

#include "analysis/tree_writer.h"
#include "capture/capture_sink.h"
#include "capture/log_file.h"
#include "testing/decode_harness.h"
#include "testing/event_wait.h"
#include "testing/sample_traffic.h"
#include "window/displayed_messages.h"
#include "window/traffic_model.h"
#include "window/traffic_view.h"
#include "window/zrnetlog_gui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace window_testing {

// Holds every thread of a decode pool until released: on a machine with many
// processors a long search, filter or export would otherwise end before its
// progress dialog shows. Released, the work waiting behind it goes on.
class PoolHold {
public:
    explicit PoolHold(DecodePool& pool) : released_(release_.get_future().share()) {
        for (int thread = 0; thread < pool.threadCount(); ++thread)
            pool.post([released = released_] { released.wait(); }, DecodePool::Priority::Now);
    }
    ~PoolHold() { release(); }
    void release() {
        if (!done_) release_.set_value();
        done_ = true;
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    bool done_ = false;
};

using Entries = std::vector<std::pair<int, std::vector<uint8_t>>>;

// The depth of each node of a message's tree, by pre-order index.
inline std::vector<int> depthsOf(const DisplayTree& tree) {
    std::vector<int> depths;
    for (const DisplayNode* node = tree.firstTop(); node != nullptr; node = nextInPreOrder(node, tree.firstTop())) {
        int depth = 0;
        for (const DisplayNode* parent = node->parent(); parent != nullptr; parent = parent->parent()) ++depth;
        depths.push_back(depth);
    }
    return depths;
}

// What the user sees with every node of every message opened, one message
// after the other: each line indented by two blanks per depth, as
// zrNetLogDump prints a tree.
inline std::string everyNodeOpened(zrNetLogGUI& window) {
    TrafficView& view = *window.view();
    std::string text;
    for (uint64_t message = 0; message < window.displayed()->messageCount(); ++message) {
        view.expandAllBelow(NodeRef{message, 0});
        EXPECT_TRUE(processEventsUntil([&] { return !view.isWaitingForTrees(); }));
        const std::vector<int> depths = depthsOf(*window.displayed()->tree(message, 60000));
        uint64_t row = 0;
        while (!(view.nodeAtRow(row) == std::optional<NodeRef>(NodeRef{message, 0}))) ++row;
        for (; row < view.rowCount(); ++row) {
            const std::optional<NodeRef> node = view.nodeAtRow(row);
            if (!node || node->message != message) break;
            text += std::string(std::size_t(depths.at(node->node)) * 2, ' ') +
                    escapedNodeText(view.rowText(row)).toStdString() + '\n';
        }
        view.setExpanded(NodeRef{message, 0}, false);
    }
    return text;
}


// What the zrNetLogDump program prints with the arguments, and the pairing's
// lines that the window shows on every message (its line ends as LF, where
// Windows writes CR LF).
inline std::string dumpProgramOutput(const QStringList& arguments) {
    QProcess dump;
    dump.start(QStringLiteral(ZRNETLOGDUMP_PATH), QStringList{"--transactions"} + arguments);
    if (!dump.waitForFinished(120000)) return "(zrNetLogDump did not finish)";
    return dump.readAllStandardOutput().replace("\r\n", "\n").toStdString();
}

inline std::string dumpProgramText(const QString& path, int protocolIndex) {
    const char* protocolNames[] = {"gatekeeper", "auth", "game"};
    return dumpProgramOutput({"--protocol", protocolNames[protocolIndex], path});
}

// Each test runs with its own settings store and working directory.
class Window : public ::testing::Test {
protected:
    Window() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        // The registry, Windows' store, stays where it is: each test starts
        // from an empty key there.
        QSettings(QStringLiteral("Dravik"), QStringLiteral("zrNetLog")).clear();
        previousDirectory = QDir::currentPath();
        QDir::setCurrent(workDir.path());
    }
    ~Window() override { QDir::setCurrent(previousDirectory); }

    QString writeLog(const QString& name, const Entries& entries) {
        const QString path = workDir.filePath(name);
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
        uint32_t stamp = 0;
        for (const auto& [direction, payload] : entries) writeLogEntry(file, direction, stamp += 10000, payload);
        std::fclose(file);
        return path;
    }

    // A log of our sample traffic of at least the given size, in the work directory.
    QString writeSample(const QString& name, int protocolIndex, uint64_t bytes, uint32_t seed) {
        const QString path = workDir.filePath(name);
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
        writeSampleLog(file, protocolIndex, bytes, seed);
        std::fclose(file);
        return path;
    }

    // Loads the file through the loader of its protocol and waits for the end.
    static void load(zrNetLogGUI& window, const QString& path, int protocolIndex) {
        window.setFileChooser([path](QWidget*, const QString&) { return path; });
        protocolIndex == kGateKeeper ? window.onLoadGate() : protocolIndex == kAuth ? window.onLoadAuth()
                                                                                    : window.onLoadGame();
        EXPECT_TRUE(processEventsUntil([&] { return !window.isLoading(); }));
    }

    // Hands records to the window as a client's capture does, and waits until
    // the window shows the given number of messages.
    static void capture(zrNetLogGUI& window, CaptureSink::Capture* client, const std::vector<LogRecord>& records,
                        uint64_t shown) {
        for (const LogRecord& record : records) client->push(record);
        EXPECT_TRUE(processEventsUntil([&] { return window.model()->messageCount() >= shown; }));
    }

    static std::vector<QString> topTexts(zrNetLogGUI& window) {
        std::vector<QString> texts;
        for (uint64_t i = 0; i < window.model()->messageCount(); ++i) texts.push_back(window.model()->topLine(i).text);
        return texts;
    }
    static std::string messageTree(zrNetLogGUI& window, uint64_t message) {
        return describeTree(*window.model()->tree(message, 60000));
    }

    QTemporaryDir settingsDir;
    QTemporaryDir workDir;
    QString previousDirectory;
    DebugCapture debug;
};

}  // namespace window_testing

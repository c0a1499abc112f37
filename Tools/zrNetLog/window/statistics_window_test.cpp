// The Statistics window on the real widgets: its table against
// zrNetLogDump --stats --json, sorting, a double click that filters the main
// window; the I/O graph's intervals counted by hand, a click that makes a
// message current; the CSV and PNG exports; a live capture; a cancel.
#include "window/statistics_window.h"

#include "testing/payload_builder.h"
#include "testing/window_fixture.h"
#include "testing/window_helpers.h"
#include "window/csv_text.h"
#include "window/io_graph.h"
#include "window/statistics_table.h"
#include "window/traffic_statistics.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace window_testing;

struct StampedEntry {
    int direction;
    uint32_t stamp;
    std::vector<uint8_t> payload;
};

constexpr uint32_t kUnitsPerMs = 10000;

std::vector<uint8_t> gateKeeperRequest(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId); }
std::vector<uint8_t> gateKeeperReply(uint32_t transId) {
    return PayloadBuilder().u16(2).u32(transId).netString("10.1.2.3");
}

// The rows the table shows, in the order shown: per section title, each
// message row's cells as text.
using Rows = std::vector<std::vector<QString>>;
struct ShownSection {
    std::vector<QString> totals;
    Rows rows;
};

std::map<QString, ShownSection> shownTable(StatisticsWindow& statistics) {
    std::map<QString, ShownSection> sections;
    QSortFilterProxyModel& sorted = *statistics.sortedRows();
    for (int s = 0; s < sorted.rowCount(); ++s) {
        const QModelIndex section = sorted.index(s, 0);
        ShownSection shown;
        for (int column = 0; column < StatisticsTableModel::kColumnCount; ++column)
            shown.totals.push_back(sorted.index(s, column).data().toString());
        for (int row = 0; row < sorted.rowCount(section); ++row) {
            std::vector<QString> cells;
            for (int column = 0; column < StatisticsTableModel::kColumnCount; ++column)
                cells.push_back(sorted.index(row, column, section).data().toString());
            shown.rows.push_back(cells);
        }
        sections.emplace(shown.totals[0].section(QStringLiteral(" ("), 0, 0), shown);
        // Every section is opened at once.
        EXPECT_TRUE(statistics.table()->isExpanded(section));
    }
    return sections;
}

QString formatMs(double value, int decimals) { return QString::number(value, 'f', decimals); }

// The table equals the dump's statistics of the same inputs: every section
// that has messages, every name with its count, payload bytes, first and
// last time, the requests and their response times where the dump has
// them, and the counts of invalid, over-budget and incomplete messages.
void expectTableEqualsDump(StatisticsWindow& statistics, const QStringList& dumpArguments) {
    const QJsonArray dumped =
        QJsonDocument::fromJson(QByteArray::fromStdString(dumpProgramOutput(QStringList{"--stats", "--json"} +
                                                                             dumpArguments)))
            .array();
    ASSERT_FALSE(dumped.isEmpty());
    const std::map<QString, ShownSection> shown = shownTable(statistics);
    std::size_t sectionsWithMessages = 0;
    for (const QJsonValue& value : dumped) {
        const QJsonObject section = value.toObject();
        if (section["count"].toInteger() == 0) continue;
        ++sectionsWithMessages;
        const QString title = section["protocol"].toString() + ", " +
                              (section["direction"].toString() == "c2s" ? "client to server" : "server to client");
        SCOPED_TRACE(title.toStdString());
        ASSERT_EQ(shown.count(title), 1u);
        const ShownSection& table = shown.at(title);
        QStringList outcomes;
        for (const auto& [key, words] : {std::pair{"invalid", "invalid"}, std::pair{"overBudget", "over budget"},
                                         std::pair{"incomplete", "incomplete"}})
            if (section[key].toInteger() > 0) outcomes << QStringLiteral("%1 %2").arg(section[key].toInteger()).arg(words);
        EXPECT_EQ(table.totals[StatisticsTableModel::kMessage],
                  outcomes.isEmpty() ? title : title + " (" + outcomes.join(", ") + ")");
        EXPECT_EQ(table.totals[StatisticsTableModel::kCount], QString::number(section["count"].toInteger()));
        EXPECT_EQ(table.totals[StatisticsTableModel::kPayloadBytes],
                  QString::number(section["payloadBytes"].toInteger()));
        const QJsonArray messages = section["messages"].toArray();
        ASSERT_EQ(table.rows.size(), std::size_t(messages.size()));
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const QJsonObject message = messages[i].toObject();
            const std::vector<QString>& row = table.rows[std::size_t(i)];
            SCOPED_TRACE(message["name"].toString().toStdString());
            EXPECT_EQ(row[StatisticsTableModel::kMessage], message["name"].toString());
            EXPECT_EQ(row[StatisticsTableModel::kCount], QString::number(message["count"].toInteger()));
            EXPECT_EQ(row[StatisticsTableModel::kPayloadBytes], QString::number(message["payloadBytes"].toInteger()));
            EXPECT_EQ(row[StatisticsTableModel::kFirst], message["firstTime"].toString());
            EXPECT_EQ(row[StatisticsTableModel::kLast], message["lastTime"].toString());
            const double share = 100.0 * double(message["count"].toInteger()) / double(section["count"].toInteger());
            EXPECT_EQ(row[StatisticsTableModel::kShare], formatMs(share, 2) + "%");
            if (!message.contains("requests")) continue;
            const QJsonObject requests = message["requests"].toObject();
            EXPECT_EQ(row[StatisticsTableModel::kRequests], QString::number(requests["count"].toInteger()));
            EXPECT_EQ(row[StatisticsTableModel::kAnswered], QString::number(requests["answered"].toInteger()));
            EXPECT_EQ(row[StatisticsTableModel::kUnanswered], QString::number(requests["unanswered"].toInteger()));
            const QJsonObject ms = requests["responseMs"].toObject();
            if (ms.isEmpty()) continue;
            EXPECT_EQ(row[StatisticsTableModel::kMinMs], QString::number(ms["min"].toInteger()));
            EXPECT_EQ(row[StatisticsTableModel::kMeanMs], formatMs(ms["mean"].toDouble(), 1));
            EXPECT_DOUBLE_EQ(row[StatisticsTableModel::kMedianMs].toDouble(), ms["median"].toDouble());
            EXPECT_EQ(row[StatisticsTableModel::kP95Ms], QString::number(ms["p95"].toInteger()));
            EXPECT_EQ(row[StatisticsTableModel::kMaxMs], QString::number(ms["max"].toInteger()));
        }
    }
    EXPECT_EQ(shown.size(), sectionsWithMessages);
}

class Statistics : public Window {
protected:
    QString writeStamped(const QString& name, const std::vector<StampedEntry>& entries) {
        const QString path = workDir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
        for (const StampedEntry& entry : entries) writeLogEntry(file, entry.direction, entry.stamp, entry.payload);
        std::fclose(file);
        return path;
    }
    QString writeCaptureFolder(const QString& name, uint64_t bytesPerLog) {
        QDir(workDir.path()).mkpath(name);
        for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
            writeSample(name + "/" + logFileNameOf(protocolIndex), protocolIndex, bytesPerLog, 60 + protocolIndex);
        return workDir.filePath(name);
    }
    // Opens the window's Statistics menu entry and waits until every message is counted.
    static StatisticsWindow& openStatistics(zrNetLogGUI& window, const QString& entry = "&Messages...") {
        QAction* action = nullptr;
        for (QAction* candidate : window.menuBar()->findChildren<QAction*>())
            if (candidate->text() == entry) action = candidate;
        EXPECT_NE(action, nullptr);
        if (action != nullptr) action->trigger();
        StatisticsWindow& statistics = *window.statisticsWindow();
        EXPECT_TRUE(statistics.isVisible());
        waitForStatistics(statistics);
        return statistics;
    }
    static void waitForStatistics(StatisticsWindow& statistics) {
        EXPECT_TRUE(processEventsUntil([&] { return statistics.statistics().isUpToDate(); }));
    }
    static void waitForLoads(zrNetLogGUI& window) {
        ASSERT_TRUE(processEventsUntil([&] { return !window.isLoading() && !window.isDecoding(); }));
        QCoreApplication::processEvents();
    }
    static QLineEdit* filterField(zrNetLogGUI& window) { return window.findChild<QLineEdit*>("filterText"); }

    // A GateKeeper log of known stamps: requests at 10, 12 and 25 ms and at
    // 1 s and 400 s, replies at 11 and 30 ms; then, past a wrap of the
    // clock, a request at 629.5 s on the unwrapped clock.
    QString writeKnownStamps() {
        return writeStamped("known/GateKeeper.log", {{0, 10 * kUnitsPerMs, gateKeeperRequest(1)},
                                                      {1, 11 * kUnitsPerMs, gateKeeperReply(1)},
                                                      {0, 12 * kUnitsPerMs, gateKeeperRequest(2)},
                                                      {0, 25 * kUnitsPerMs, gateKeeperRequest(3)},
                                                      {1, 30 * kUnitsPerMs, gateKeeperReply(3)},
                                                      {0, 1000 * kUnitsPerMs, gateKeeperRequest(4)},
                                                      {0, 400000 * kUnitsPerMs, gateKeeperRequest(5)},
                                                      {0, 200000 * kUnitsPerMs, gateKeeperRequest(6)}});
    }
};

TEST(CsvText, QuotesAsRfc4180Says) {
    EXPECT_EQ(csvLine({"plain", "with, comma", "with \"quotes\"", "two\nlines", ""}),
              QByteArray("plain,\"with, comma\",\"with \"\"quotes\"\"\",\"two\nlines\",\r\n"));
}

// One file loaded with its button is counted in its load's order, a folder
// as one timeline: either way as zrNetLogDump counts it.
TEST_F(Statistics, TheTableEqualsTheDumpsStatistics) {
    const QString auth = writeSample("Auth.log", kAuth, 60000, 5);
    const QString folder = writeCaptureFolder("capture", 40000);
    // Outcomes of every kind: an invalid message ends its direction, a reply cut short is incomplete.
    const QString odd = writeStamped("odd/GateKeeper.log", {{0, 10000, gateKeeperRequest(1)},
                                                             {1, 20000, gateKeeperReply(1)},
                                                             {0, 30000, PayloadBuilder().u16(0x77).u32(9)},
                                                             {1, 40000, PayloadBuilder().u16(2).u32(2)}});
    {
        zrNetLogGUI window;
        window.show();
        load(window, auth, kAuth);
        StatisticsWindow& statistics = openStatistics(window);
        expectTableEqualsDump(statistics, {"--protocol", "auth", auth});
        // Another load counts on from there.
        load(window, odd, kGateKeeper);
        waitForStatistics(statistics);
        expectTableEqualsDump(statistics, {auth, odd});
    }
    {
        zrNetLogGUI window;
        window.show();
        window.openPaths({folder});
        waitForLoads(window);
        expectTableEqualsDump(openStatistics(window), {"--time-order", folder});
    }
}

TEST_F(Statistics, AHeaderClickSortsByItsColumn) {
    zrNetLogGUI window;
    window.show();
    load(window, writeSample("GateKeeper.log", kGateKeeper, 30000, 8), kGateKeeper);
    StatisticsWindow& statistics = openStatistics(window);
    QTreeView& table = *statistics.table();
    QHeaderView& header = *table.header();
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                          QPoint(header.sectionViewportPosition(column) + 10, header.height() / 2));
        QCoreApplication::processEvents();
    };
    const auto countsOf = [&](int section) {
        std::vector<uint64_t> counts;
        const QModelIndex parent = table.model()->index(section, 0);
        for (int row = 0; row < table.model()->rowCount(parent); ++row)
            counts.push_back(table.model()->index(row, StatisticsTableModel::kCount, parent).data().toULongLong());
        return counts;
    };
    ASSERT_EQ(table.model()->rowCount(), 2);
    ASSERT_GT(countsOf(0).size(), 2u);
    clickHeader(StatisticsTableModel::kCount);
    const Qt::SortOrder first = header.sortIndicatorOrder();
    EXPECT_EQ(header.sortIndicatorSection(), StatisticsTableModel::kCount);
    clickHeader(StatisticsTableModel::kCount);
    EXPECT_NE(header.sortIndicatorOrder(), first);
    for (const Qt::SortOrder order : {first, header.sortIndicatorOrder()}) {
        if (header.sortIndicatorOrder() != order) clickHeader(StatisticsTableModel::kCount);
        for (int section = 0; section < 2; ++section) {
            std::vector<uint64_t> counts = countsOf(section);
            std::vector<uint64_t> sorted = counts;
            std::stable_sort(sorted.begin(), sorted.end());
            if (order == Qt::DescendingOrder) std::reverse(sorted.begin(), sorted.end());
            EXPECT_EQ(counts, sorted);
        }
    }
    // By name again: the dump's order.
    clickHeader(StatisticsTableModel::kMessage);
    if (header.sortIndicatorOrder() != Qt::AscendingOrder) clickHeader(StatisticsTableModel::kMessage);
    const QModelIndex parent = table.model()->index(0, 0);
    for (int row = 1; row < table.model()->rowCount(parent); ++row)
        EXPECT_LT(table.model()->index(row - 1, 0, parent).data().toString(),
                  table.model()->index(row, 0, parent).data().toString());
}

// A double click on a message row shows only that message's messages; on a
// section row, that protocol and direction.
TEST_F(Statistics, ADoubleClickOnARowSetsTheFilterBarAndFilters) {
    zrNetLogGUI window;
    window.show();
    const QString auth = writeSample("Auth.log", kAuth, 30000, 12);
    load(window, auth, kAuth);
    StatisticsWindow& statistics = openStatistics(window);
    QTreeView& table = *statistics.table();
    table.expandAll();
    const QModelIndex section = table.model()->index(1, 0);
    const QModelIndex row = table.model()->index(0, 0, section);
    const QString name = row.data().toString();
    const uint64_t count = table.model()->index(0, StatisticsTableModel::kCount, section).data().toULongLong();
    const auto doubleClick = [&](const QModelIndex& index) {
        table.scrollTo(index);
        const QPoint at = table.visualRect(index).center();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(processEventsUntil([&] { return !window.isFiltering(); }));
    };
    doubleClick(row);
    EXPECT_EQ(filterField(window)->text(), "name == " + DisplayFilter::quoted(name));
    EXPECT_EQ(window.displayed()->messageCount(), count);
    for (uint64_t i = 0; i < window.displayed()->messageCount(); ++i)
        EXPECT_TRUE(window.displayed()->topLine(i).text.endsWith(" " + name));
    // The statistics still count every message the window holds.
    expectTableEqualsDump(statistics, {"--protocol", "auth", auth});

    doubleClick(section);
    EXPECT_EQ(filterField(window)->text(), "auth and s2c");
    EXPECT_EQ(window.displayed()->messageCount(),
              table.model()->index(1, StatisticsTableModel::kCount).data().toULongLong());
}

// Intervals of the graph counted by hand on messages of known stamps, from
// the bins and, for intervals finer than the bins, from the messages.
TEST_F(Statistics, TheGraphCountsEachIntervalOfItsLines) {
    zrNetLogGUI window;
    window.show();
    load(window, writeKnownStamps(), kGateKeeper);
    StatisticsWindow& statistics = openStatistics(window, "&I/O Graph...");
    IoGraph& graph = *statistics.graph();
    ASSERT_EQ(graph.viewFrom(), 10.0 * kUnitsPerMs);
    // 629.5 s on the unwrapped clock: past 8.7 minutes the bins are 10 ms wide.
    EXPECT_EQ(statistics.statistics().bins().baseMs(), 10);
    graph.setFixedInterval(10);
    graph.zoomTo(0, 1100.0 * kUnitsPerMs);
    ASSERT_EQ(graph.firstInterval(), 0);
    std::vector<double> requests(110, 0.0), replies(110, 0.0);
    requests[1] = 2;   // 10 and 12 ms
    requests[2] = 1;   // 25 ms
    requests[100] = 1; // 1 s
    replies[1] = 1;    // 11 ms
    replies[3] = 1;    // 30 ms
    EXPECT_EQ(graph.values(0), requests);
    EXPECT_EQ(graph.values(1), replies);
    EXPECT_TRUE(graph.values(2).empty());

    graph.setMeasure(IoBins::Measure::Bytes);
    std::vector<double> requestBytes(110, 0.0);
    requestBytes[1] = 12;
    requestBytes[2] = 6;
    requestBytes[100] = 6;
    EXPECT_EQ(graph.values(0), requestBytes);

    // 1 ms intervals are finer than the bins: counted from the messages.
    graph.setMeasure(IoBins::Measure::Messages);
    graph.setFixedInterval(1);
    graph.zoomTo(0, 40.0 * kUnitsPerMs);
    ASSERT_EQ(graph.firstInterval(), 0);
    std::vector<double> fine(40, 0.0);
    fine[10] = fine[12] = fine[25] = 1;
    EXPECT_EQ(graph.values(0), fine);
    graph.zoomTo(629000.0 * kUnitsPerMs, 630000.0 * kUnitsPerMs);
    ASSERT_EQ(graph.firstInterval(), 629000);
    std::vector<double> wrapped(1000, 0.0);
    wrapped[size_t(429496.7296 + 200000 - 629000)] = 1;
    EXPECT_EQ(graph.values(0), wrapped);

    // Auto fits the interval to the width; a fine one of the user's over the
    // whole capture zooms in instead of making millions of intervals.
    graph.setFixedInterval(std::nullopt);
    graph.resetZoom();
    EXPECT_LE((graph.viewTo() - graph.viewFrom()) / (double(graph.intervalMs()) * kUnitsPerMs),
              graph.plotRect().width());
    graph.setFixedInterval(1);
    EXPECT_TRUE(graph.isZoomed());
    EXPECT_LE((graph.viewTo() - graph.viewFrom()) / kUnitsPerMs, IoGraph::kMaxIntervals);
}

// A click on the graph makes the first message of the interval clicked
// current in the main window; where the filter hides it, the first message
// shown after it.
TEST_F(Statistics, AClickOnTheGraphMakesThatTimesMessageCurrent) {
    zrNetLogGUI window;
    window.show();
    load(window, writeKnownStamps(), kGateKeeper);
    StatisticsWindow& statistics = openStatistics(window, "&I/O Graph...");
    statistics.resize(900, 500);
    QCoreApplication::processEvents();
    IoGraph& graph = *statistics.graph();
    statistics.findChild<QComboBox*>("graphInterval")->setCurrentText("10 ms");
    EXPECT_EQ(graph.intervalMs(), 10);
    graph.zoomTo(0, 100.0 * kUnitsPerMs);
    const auto clickAt = [&](double ms) {
        const int x = int(std::ceil(graph.xOfTime(ms * kUnitsPerMs)));
        QTest::mouseClick(&graph, Qt::LeftButton, {}, QPoint(x, graph.plotRect().center().y()));
        QCoreApplication::processEvents();
    };
    // The interval from 20 ms holds the request at 25 ms: the fourth message
    // of the load's order (client to server first).
    clickAt(21);
    ASSERT_TRUE(window.view()->currentNode());
    EXPECT_EQ(window.view()->currentNode()->message, 2u);
    EXPECT_EQ(window.displayed()->topLine(2).text, "00000.025 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
    clickAt(11);
    EXPECT_EQ(window.view()->currentNode()->message, 0u);
    // Shown are the replies alone: the first after the request at 25 ms is
    // the reply at 11 ms, later in the load's order.
    filterField(window)->setText("s2c");
    window.onApplyFilter();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isFiltering(); }));
    clickAt(21);
    EXPECT_EQ(window.view()->currentNode()->message, 0u);
    EXPECT_EQ(window.displayed()->topLine(0).text, "00000.011 <-- GateKeeper2Cli_AuthSrvIpAddressReply");

    // A drag zooms to the range dragged over.
    const QPoint from(int(graph.xOfTime(20.0 * kUnitsPerMs)), graph.plotRect().center().y());
    const QPoint to(int(graph.xOfTime(60.0 * kUnitsPerMs)), graph.plotRect().center().y());
    QTest::mousePress(&graph, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, graph.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&graph, &move);
    QTest::mouseRelease(&graph, Qt::LeftButton, {}, to);
    EXPECT_NEAR(graph.viewFrom() / kUnitsPerMs, 20, 0.5);
    EXPECT_NEAR(graph.viewTo() / kUnitsPerMs, 60, 0.5);
    // The wheel zooms around the cursor: the time under it stays there.
    const QPoint cursor(int(graph.xOfTime(30.0 * kUnitsPerMs)), graph.plotRect().center().y());
    const double before = graph.timeAtX(cursor.x());
    QWheelEvent wheel(cursor, graph.mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&graph, &wheel);
    EXPECT_LT(graph.viewTo() - graph.viewFrom(), 40.0 * kUnitsPerMs);
    EXPECT_NEAR(graph.timeAtX(cursor.x()), before, 1.0);
}

TEST_F(Statistics, TheTableExportsAsCsvAndTheGraphAsPng) {
    zrNetLogGUI window;
    window.show();
    const QString auth = writeSample("Auth.log", kAuth, 20000, 3);
    load(window, auth, kAuth);
    StatisticsWindow& statistics = openStatistics(window);
    const QString csvPath = workDir.filePath("statistics.csv");
    const QString pngPath = workDir.filePath("graph.png");
    QString asked;
    statistics.setSaveChooser([&](QWidget*, const QString& title, const QString& filter) {
        asked = title;
        return filter.contains("csv") ? csvPath : pngPath;
    });
    statistics.onExportCsv();
    EXPECT_EQ(asked, "Export Statistics as CSV");
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Protocol,Direction,Message,Count,Payload bytes,Share,First,Last,Requests,"));
    EXPECT_TRUE(lines[0].endsWith("Max ms\r"));
    const std::map<QString, ShownSection> shown = shownTable(statistics);
    std::size_t rows = 0;
    for (const auto& [title, section] : shown) rows += section.rows.size();
    EXPECT_EQ(std::size_t(lines.size()), rows + 2);   // the titles, the rows, the empty rest after the last CR LF
    const std::vector<QString>& first = shown.at("Auth, client to server").rows[0];
    const QStringList fields = QString::fromUtf8(lines[1]).trimmed().split(',');
    ASSERT_EQ(fields.size(), 2 + StatisticsTableModel::kColumnCount);
    EXPECT_EQ(fields[0], "Auth");
    EXPECT_EQ(fields[1], "client to server");
    for (int column = 0; column < StatisticsTableModel::kColumnCount; ++column)
        EXPECT_EQ(fields[2 + column], first[std::size_t(column)]);

    statistics.showTab(StatisticsWindow::Tab::Graph);
    QCoreApplication::processEvents();
    statistics.onExportPng();
    EXPECT_EQ(asked, "Export I/O Graph as PNG");
    const QImage image(pngPath);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), statistics.graph()->size() * statistics.graph()->devicePixelRatioF());
    // The Auth lines are drawn in blue.
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            blue += colour.blue() > 200 && colour.red() < 80 && colour.green() < 80;
        }
    EXPECT_GT(blue, 50);

    // A file that cannot be written is named in a box, and nothing is left.
    BoxCatcher catcher;
    statistics.setSaveChooser([&](QWidget*, const QString&, const QString&) {
        return workDir.filePath("no-such-folder/statistics.csv");
    });
    statistics.onExportCsv();
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, "Cannot write the export");
}

// While a capture runs, what arrives is counted too; Clear output takes
// every number away.
TEST_F(Statistics, ALiveCaptureIsCountedAsItArrives) {
    zrNetLogGUI window;
    window.show();
    StatisticsWindow& statistics = openStatistics(window);
    EXPECT_EQ(statistics.sortedRows()->rowCount(), 0);
    CaptureSink::Capture* client = window.captureSink().captureStarted();
    std::vector<LogRecord> records;
    for (uint32_t i = 0; i < 40; ++i) records.push_back({kGateKeeper, 0, (i + 1) * 50000, gateKeeperRequest(i)});
    capture(window, client, records, 40);
    waitForStatistics(statistics);
    auto shown = shownTable(statistics);
    ASSERT_EQ(shown.count("GateKeeper, client to server"), 1u);
    EXPECT_EQ(shown.at("GateKeeper, client to server").totals[StatisticsTableModel::kCount], "40");
    EXPECT_EQ(shown.at("GateKeeper, client to server").totals[StatisticsTableModel::kPayloadBytes], "240");

    records.clear();
    for (uint32_t i = 0; i < 25; ++i) records.push_back({kGateKeeper, 1, (i + 2) * 50000, gateKeeperReply(i)});
    capture(window, client, records, 65);
    waitForStatistics(statistics);
    shown = shownTable(statistics);
    ASSERT_EQ(shown.count("GateKeeper, server to client"), 1u);
    EXPECT_EQ(shown.at("GateKeeper, server to client").totals[StatisticsTableModel::kCount], "25");
    EXPECT_EQ(shown.at("GateKeeper, client to server").rows[0][StatisticsTableModel::kRequests], "40");
    EXPECT_EQ(statistics.statistics().countedMessages(), 65u);
    double drawn = 0;
    for (const double value : statistics.graph()->values(1)) drawn += value;
    EXPECT_EQ(drawn, 25);

    window.onClear();
    waitForStatistics(statistics);
    EXPECT_EQ(statistics.sortedRows()->rowCount(), 0);
    EXPECT_TRUE(statistics.graph()->values(0).empty());
    records.clear();
    for (uint32_t i = 0; i < 5; ++i) records.push_back({kGateKeeper, 0, (i + 100) * 50000, gateKeeperRequest(i)});
    capture(window, client, records, 5);
    waitForStatistics(statistics);
    EXPECT_EQ(shownTable(statistics).at("GateKeeper, client to server").totals[StatisticsTableModel::kCount], "5");
    window.captureSink().captureEnded(client);
}

// A long counting shows its progress; Cancel stops it where it stands (the
// window stays usable), Continue counts the rest.
TEST_F(Statistics, ALongCountingShowsProgressAndCanBeCancelled) {
    zrNetLogGUI window;
    window.show();
    const QString game = writeSample("Game.log", kGame, 3000000, 4);
    load(window, game, kGame);
    // Every thread of the pool held until the progress shows: on a machine
    // with many processors the counting would otherwise end before it does.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    DecodePool& pool = window.model()->pool();
    for (int thread = 0; thread < pool.threadCount(); ++thread)
        pool.post([released] { released.wait(); }, DecodePool::Priority::Now);
    window.showStatistics(0);
    StatisticsWindow& statistics = *window.statisticsWindow();
    statistics.setProgressDelay(0);
    statistics.statistics().setBatchSize(64);
    auto* progress = statistics.findChild<QProgressBar*>();
    ASSERT_TRUE(processEventsUntil([&] { return progress->isVisible(); }));
    EXPECT_TRUE(statistics.statistics().isComputing());
    QPushButton* cancel = buttonWithText(statistics, "Cancel");
    ASSERT_NE(cancel, nullptr);
    // Cancelled at once after the release, long before the counting could end.
    release.set_value();
    cancel->click();
    EXPECT_TRUE(statistics.statistics().isStopped());
    const uint64_t counted = statistics.statistics().countedMessages();
    EXPECT_LT(counted, window.model()->messageCount());
    QTest::qWait(300);
    EXPECT_EQ(statistics.statistics().countedMessages(), counted);
    EXPECT_TRUE(statistics.findChild<QLabel*>("statisticsStatus")->text().startsWith("Stopped after"));
    QPushButton* resume = buttonWithText(statistics, "C&ontinue");
    ASSERT_NE(resume, nullptr);
    resume->click();
    waitForStatistics(statistics);
    expectTableEqualsDump(statistics, {"--protocol", "game", game});
}

}  // namespace

// Throughput of reading saved logs and decoding them into a tree, on logs of
// at least 50 MB written by our sample-traffic generator; what a user waits
// for in the shown window, loading such a log, opening and searching it, or
// watching a flood of records.
//   bench_netlog [--benchmark_filter=...]   (ZR_BENCH_LOG_MB sets the size of
//   the decoding benchmarks' logs, ZR_BENCH_LOG_DIR and ZR_BENCH_LARGE those
//   of the window's, ZR_BENCH_FLOOD_RECORDS the records of the flood)
// The window benchmarks show the window (offscreen platform, which paints; or
// the display of QT_QPA_PLATFORM=xcb).

#include "capture/log_file.h"
#include "game/message_queues.h"
#include "window/io_graph.h"
#include "window/statistics_window.h"
#include "window/traffic_model.h"
#include "window/traffic_statistics.h"
#include "window/traffic_view.h"
#include "window/zrnetlog_gui.h"
#include "testing/sample_traffic.h"

#include "capture/pipe_thread.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

uint64_t logBytes() {
    const char* megabytes = std::getenv("ZR_BENCH_LOG_MB");
    return uint64_t((megabytes ? std::atof(megabytes) : 50.0) * 1e6);
}

// One generated log per protocol, written once per run into a temporary file.
std::FILE* sampleLog(int protocolIndex) {
    static std::map<int, std::FILE*> logs;
    auto found = logs.find(protocolIndex);
    if (found != logs.end()) return found->second;
    std::FILE* file = std::tmpfile();
    writeSampleLog(file, protocolIndex, logBytes(), 7);
    std::fflush(file);
    return logs[protocolIndex] = file;
}

std::vector<LogRecord> readRecords(std::FILE* file, int protocolIndex) {
    std::rewind(file);
    std::vector<LogRecord> records;
    LogRecord record;
    while (getChunk(file, record.payload, record.timeStamp, record.direction)) {
        record.protocolIndex = protocolIndex;
        records.push_back(std::move(record));
        record = LogRecord{};
    }
    return records;
}

void BM_GetChunk(benchmark::State& state) {
    std::FILE* file = sampleLog(0);
    std::fseek(file, 0, SEEK_END);
    const long bytes = std::ftell(file);
    std::vector<uint8_t> payload;
    uint32_t stamp = 0;
    int direction = 0;
    int64_t entries = 0;
    for (auto _ : state) {
        std::rewind(file);
        while (getChunk(file, payload, stamp, direction)) ++entries;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["entries"] = benchmark::Counter(double(entries), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetChunk)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decodes every message of a protocol's sample log into a fresh tree.
void decodeProtocol(benchmark::State& state, int protocolIndex) {
    if (sampleExchangeFor(protocolIndex) == nullptr) {
        state.SkipWithError("no sample traffic for this protocol");
        return;
    }
    std::FILE* file = sampleLog(protocolIndex);
    const std::vector<LogRecord> records = readRecords(file, protocolIndex);
    std::fseek(file, 0, SEEK_END);
    const long logTextBytes = std::ftell(file);
    uint64_t payloadBytes = 0;
    for (const LogRecord& record : records) payloadBytes += record.payload.size();
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<DisplayTree>();
        MessageQueues queues;
        for (const LogRecord& record : records) queues.push(record);
        state.ResumeTiming();
        queues.drain(*tree);
        benchmark::DoNotOptimize(tree->topCount());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * records.size()));
    state.SetBytesProcessed(int64_t(state.iterations() * payloadBytes));
    state.counters["log_MB"] = double(logTextBytes) / 1e6;
    state.counters["messages"] = double(records.size());
}

void BM_DecodeGateKeeper(benchmark::State& state) { decodeProtocol(state, 0); }
void BM_DecodeAuth(benchmark::State& state) { decodeProtocol(state, 1); }
void BM_DecodeGame(benchmark::State& state) { decodeProtocol(state, 2); }
BENCHMARK(BM_DecodeGateKeeper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_DecodeAuth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_DecodeGame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The window's event loop as a user feels it: the longest time between two
// turns of a 10 ms timer, and the paints of the tree.
class Responsiveness : public QObject {
public:
    explicit Responsiveness(QWidget* painted) : painted_(painted) {
        painted_->installEventFilter(this);
        connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });
        ticker_.start(10);
        sinceTick_.start();
    }
    qint64 longestGapMs() const { return longestGapMs_; }
    int paints() const { return paints_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints_;
        return QObject::eventFilter(watched, event);
    }

private:
    void tick() { longestGapMs_ = std::max(longestGapMs_, sinceTick_.restart()); }

    QWidget* painted_;
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    qint64 longestGapMs_ = 0;
    int paints_ = 0;
};

// The process's resident memory now and at its peak since the last reset, in
// bytes (Linux; 0 elsewhere).
struct Memory {
    double residentBytes = 0;
    double peakBytes = 0;
};

Memory memoryNow() {
    Memory memory;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return memory;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) continue;
        if (fields[0] == "VmRSS:") memory.residentBytes = fields[1].toDouble() * 1024;
        if (fields[0] == "VmHWM:") memory.peakBytes = fields[1].toDouble() * 1024;
    }
    return memory;
}

// Starts a new peak from the memory resident now.
void resetPeakMemory() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

// The log a window benchmark loads: ZR_BENCH_LOG_DIR/<megabytes>/<log> when
// zrNetLogGen wrote it there before (zrNetLogGen DIR/200 200), else a log of
// our generator written once into a temporary directory.
QString benchLog(const QTemporaryDir& dir, int protocolIndex, int megabytes) {
    const QString logName = QString::fromLatin1(logFileNameOf(protocolIndex));
    const QString given = qEnvironmentVariable("ZR_BENCH_LOG_DIR");
    const QString prepared = QStringLiteral("%1/%2/%3").arg(given).arg(megabytes).arg(logName);
    if (!given.isEmpty() && QFileInfo::exists(prepared)) return prepared;
    const QString path = dir.filePath(QStringLiteral("%1-%2").arg(megabytes).arg(logName));
    if (!QFileInfo::exists(path)) {
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
        writeSampleLog(file, protocolIndex, uint64_t(megabytes) * 1000000, 7);
        std::fclose(file);
    }
    return path;
}

double secondsOf(const std::function<void()>& run) {
    QElapsedTimer clock;
    clock.start();
    run();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Runs the event loop as the program does, idle when nothing happens, until done.
void runEventsUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    loop.exec();
}

// What a user waits for, with the window shown: a log loaded through the
// window's loader (progress dialog after its usual second), every message
// decoded and the tree painted; then messages opened in the middle of the log
// and a search that finds nothing, over every node of every message. Each
// run first times zrNetLogDump on the same file, so that the ratios are taken
// on the same machine state. Memory is the process's: what the log costs is
// its peak during the load less what the shown, empty window held before it
// (peak_vs_log); the process's own figures are given too.
//   Arguments: protocol index, log size in MB.
void BM_WindowLoad(benchmark::State& state) {
    const int protocolIndex = int(state.range(0));
    const int megabytes = int(state.range(1));
    static QTemporaryDir dir;
    const QString path = benchLog(dir, protocolIndex, megabytes);
    const double bytes = double(QFileInfo(path).size());
    for (auto _ : state) {
        const double dumpSeconds = secondsOf([&] {
            QProcess dump;
            dump.setStandardOutputFile(QProcess::nullDevice());
            dump.start(QStringLiteral(ZRNETLOGDUMP_PATH), {path});
            dump.waitForFinished(-1);
        });
        auto window = std::make_unique<zrNetLogGUI>();
        window->setFileChooser([&](QWidget*, const QString&) { return path; });
        window->show();
        QCoreApplication::processEvents();
        TrafficView& view = *window->view();
        // What the shown, empty window holds is not the log's.
        const Memory before = memoryNow();
        resetPeakMemory();
        auto loadWatch = std::make_unique<Responsiveness>(view.viewport());
        const double loadSeconds = secondsOf([&] {
            protocolIndex == 0 ? window->onLoadGate() : protocolIndex == 1 ? window->onLoadAuth()
                                                                           : window->onLoadGame();
            runEventsUntil([&] { return !window->isLoading(); });
            view.repaint();
        });
        const Memory loaded = memoryNow();
        const double entriesMB = double(window->model()->entryBytes()) / 1e6;
        const double recordsMB = double(window->model()->recordBytes()) / 1e6;
        const double loadGapMs = double(loadWatch->longestGapMs());
        loadWatch.reset();
        state.SetIterationTime(loadSeconds);

        // Messages opened one by one, spread over the log, none seen before.
        const uint64_t messages = window->model()->messageCount();
        std::vector<double> expandMs;
        for (uint64_t i = 1; i <= 21; ++i) {
            const NodeRef message{messages * i / 22, 0};
            expandMs.push_back(1000 * secondsOf([&] {
                view.setExpanded(message, true);
                runEventsUntil([&] { return !view.isWaitingForTrees(); });
                view.scrollToNode(message);
                view.repaint();
            }));
            view.setExpanded(message, false);
        }
        std::sort(expandMs.begin(), expandMs.end());

        view.setCurrentNode(NodeRef{0, 0});
        window->findChildren<QLineEdit*>().first()->setText(QStringLiteral("no node says this"));
        Responsiveness searchWatch(view.viewport());
        const double searchSeconds = secondsOf([&] {
            window->onSearch();
            runEventsUntil([&] { return !window->isSearching(); });
        });
        const double searchGapMs = double(searchWatch.longestGapMs());
        const Memory searched = memoryNow();

        window->onClear();
        QCoreApplication::processEvents();
        const Memory cleared = memoryNow();

        state.counters["log_MB"] = bytes / 1e6;
        state.counters["messages"] = double(messages);
        state.counters["dump_s"] = dumpSeconds;
        state.counters["load_s"] = loadSeconds;
        state.counters["load_vs_dump"] = loadSeconds / dumpSeconds;
        state.counters["load_gap_ms"] = loadGapMs;
        state.counters["peak_MB"] = loaded.peakBytes / 1e6;
        state.counters["peak_vs_log"] = (loaded.peakBytes - before.residentBytes) / bytes;
        state.counters["before_MB"] = before.residentBytes / 1e6;
        state.counters["loaded_MB"] = loaded.residentBytes / 1e6;
        state.counters["entries_MB"] = entriesMB;
        state.counters["records_MB"] = recordsMB;
        state.counters["expand_median_ms"] = expandMs[expandMs.size() / 2];
        state.counters["expand_max_ms"] = expandMs.back();
        state.counters["search_s"] = searchSeconds;
        state.counters["search_vs_dump"] = searchSeconds / dumpSeconds;
        state.counters["search_gap_ms"] = searchGapMs;
        state.counters["search_peak_MB"] = searched.peakBytes / 1e6;
        state.counters["cleared_MB"] = cleared.residentBytes / 1e6;
        window->close();
        window.reset();
    }
}
// Sizes of 50 and 200 MB by default; 1000 with ZR_BENCH_LARGE=1.
void windowLoadArguments(benchmark::internal::Benchmark* benchmark) {
    std::vector<int> sizes{50, 200};
    if (qEnvironmentVariableIntValue("ZR_BENCH_LARGE") == 1) sizes.push_back(1000);
    for (const int megabytes : sizes)
        for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
            benchmark->Args({protocolIndex, megabytes});
}
BENCHMARK(BM_WindowLoad)
    ->ArgNames({"protocol", "MB"})
    ->Apply(windowLoadArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The folder a folder benchmark opens: ZR_BENCH_LOG_DIR/<megabytes> when
// zrNetLogGen wrote its three logs there, else the three logs of benchLog in a
// folder of their own.
QString benchFolder(const QTemporaryDir& dir, int megabytes) {
    const QString given = qEnvironmentVariable("ZR_BENCH_LOG_DIR");
    const QString prepared = QStringLiteral("%1/%2").arg(given).arg(megabytes);
    bool complete = !given.isEmpty();
    for (int protocolIndex = 0; protocolIndex < kProtocolCount && complete; ++protocolIndex)
        complete = QFileInfo::exists(prepared + "/" + QString::fromLatin1(logFileNameOf(protocolIndex)));
    if (complete) return prepared;
    const QString folder = dir.filePath(QStringLiteral("folder-%1").arg(megabytes));
    QDir().mkpath(folder);
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        const QString path = folder + "/" + QString::fromLatin1(logFileNameOf(protocolIndex));
        if (!QFileInfo::exists(path)) QFile::copy(benchLog(dir, protocolIndex, megabytes), path);
    }
    return folder;
}

double dumpSecondsOf(const QStringList& arguments) {
    return secondsOf([&] {
        QProcess dump;
        dump.setStandardOutputFile(QProcess::nullDevice());
        dump.start(QStringLiteral(ZRNETLOGDUMP_PATH), arguments);
        dump.waitForFinished(-1);
    });
}

// A capture folder of the three logs opened as one timeline (File, Open
// Capture Folder), against zrNetLogDump --time-order on the same folder in
// the same run, with the peak memory against the logs' total size.
//   Argument: the size of each log in MB.
void BM_FolderOpen(benchmark::State& state) {
    const int megabytes = int(state.range(0));
    static QTemporaryDir dir;
    const QString folder = benchFolder(dir, megabytes);
    double bytes = 0;
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
        bytes += double(QFileInfo(folder + "/" + QString::fromLatin1(logFileNameOf(protocolIndex))).size());
    for (auto _ : state) {
        const double dumpSeconds = dumpSecondsOf({"--time-order", folder});
        auto window = std::make_unique<zrNetLogGUI>();
        window->setFolderChooser([&](QWidget*, const QString&) { return folder; });
        window->show();
        QCoreApplication::processEvents();
        const Memory before = memoryNow();
        resetPeakMemory();
        auto watch = std::make_unique<Responsiveness>(window->view()->viewport());
        const double openSeconds = secondsOf([&] {
            window->onOpenFolder();
            runEventsUntil([&] { return !window->isLoading(); });
            window->view()->repaint();
        });
        const Memory loaded = memoryNow();
        state.SetIterationTime(openSeconds);
        state.counters["logs_MB"] = bytes / 1e6;
        state.counters["messages"] = double(window->model()->messageCount());
        state.counters["dump_s"] = dumpSeconds;
        state.counters["open_s"] = openSeconds;
        state.counters["open_vs_dump"] = openSeconds / dumpSeconds;
        state.counters["gap_ms"] = double(watch->longestGapMs());
        state.counters["peak_MB"] = loaded.peakBytes / 1e6;
        state.counters["peak_vs_logs"] = loaded.peakBytes / bytes;
        state.counters["peak_less_window_vs_logs"] = (loaded.peakBytes - before.residentBytes) / bytes;
        watch.reset();
        window->close();
        window.reset();
    }
}
// 200 MB a log by default; 1000 with ZR_BENCH_LARGE=1.
void folderArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(200);
    if (qEnvironmentVariableIntValue("ZR_BENCH_LARGE") == 1) benchmark->Arg(1000);
}
BENCHMARK(BM_FolderOpen)->ArgName("MB")->Apply(folderArguments)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A display filter that keeps nothing, so that every message is decoded again
// to be evaluated, applied to a loaded log, against the plain zrNetLogDump of
// the file in the same run; and one on top lines alone (c2s), which decodes
// nothing. With the longest time between two turns of the event loop.
//   Arguments: protocol index, log size in MB.
void BM_Filter(benchmark::State& state) {
    const int protocolIndex = int(state.range(0));
    const int megabytes = int(state.range(1));
    static QTemporaryDir dir;
    const QString path = benchLog(dir, protocolIndex, megabytes);
    for (auto _ : state) {
        const double dumpSeconds = dumpSecondsOf({path});
        auto window = std::make_unique<zrNetLogGUI>();
        window->show();
        window->openPaths({path}, protocolIndex);
        runEventsUntil([&] { return !window->isLoading(); });
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("filterText"));
        const auto applied = [&](const QString& text) {
            field->setText(text);
            Responsiveness watch(window->view()->viewport());
            const double seconds = secondsOf([&] {
                window->onApplyFilter();
                runEventsUntil([&] { return !window->isFiltering(); });
                window->view()->repaint();
            });
            return std::make_pair(seconds, double(watch.longestGapMs()));
        };
        const auto [nothingSeconds, nothingGapMs] = applied(QStringLiteral("text contains \"no node says this\""));
        const auto [topSeconds, topGapMs] = applied(QStringLiteral("c2s"));
        state.SetIterationTime(nothingSeconds);
        state.counters["messages"] = double(window->model()->messageCount());
        state.counters["dump_s"] = dumpSeconds;
        state.counters["filter_s"] = nothingSeconds;
        state.counters["filter_vs_dump"] = nothingSeconds / dumpSeconds;
        state.counters["filter_gap_ms"] = nothingGapMs;
        state.counters["top_line_filter_s"] = topSeconds;
        state.counters["top_line_filter_gap_ms"] = topGapMs;
        window->close();
        window.reset();
    }
}
void filterArguments(benchmark::internal::Benchmark* benchmark) {
    std::vector<int> sizes{200};
    if (qEnvironmentVariableIntValue("ZR_BENCH_LARGE") == 1) sizes.push_back(1000);
    for (const int megabytes : sizes) benchmark->Args({kGame, megabytes});
}
BENCHMARK(BM_Filter)->ArgNames({"protocol", "MB"})->Apply(filterArguments)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The Statistics window opened on a loaded log: the time until every
// message is counted and shown, against zrNetLogDump --stats on the same file
// in the same run, with the longest time between two turns of the event loop
// while it counts, the memory the counts hold, and the time to paint the I/O
// graph over the whole log and at 1 ms intervals (counted from the messages).
//   Arguments: protocol index, log size in MB.
void BM_Statistics(benchmark::State& state) {
    const int protocolIndex = int(state.range(0));
    const int megabytes = int(state.range(1));
    static QTemporaryDir dir;
    const QString path = benchLog(dir, protocolIndex, megabytes);
    const char* protocolNames[] = {"gatekeeper", "auth", "game"};
    for (auto _ : state) {
        const double dumpSeconds = dumpSecondsOf({"--stats", "--protocol", protocolNames[protocolIndex], path});
        auto window = std::make_unique<zrNetLogGUI>();
        window->show();
        window->openPaths({path}, protocolIndex);
        runEventsUntil([&] { return !window->isLoading(); });
        const Memory loaded = memoryNow();
        resetPeakMemory();
        window->showStatistics(0);
        StatisticsWindow& statistics = *window->statisticsWindow();
        auto watch = std::make_unique<Responsiveness>(statistics.table()->viewport());
        const double statisticsSeconds = secondsOf([&] {
            runEventsUntil([&] { return statistics.statistics().isUpToDate(); });
            statistics.repaint();
        });
        const double gapMs = double(watch->longestGapMs());
        watch.reset();
        const Memory counted = memoryNow();
        state.SetIterationTime(statisticsSeconds);

        statistics.showTab(StatisticsWindow::Tab::Graph);
        QCoreApplication::processEvents();
        IoGraph& graph = *statistics.graph();
        const double graphMs = 1000 * secondsOf([&] { graph.repaint(); });
        graph.setFixedInterval(1);
        const double fineGraphMs = 1000 * secondsOf([&] { graph.repaint(); });

        state.counters["messages"] = double(window->model()->messageCount());
        state.counters["dump_stats_s"] = dumpSeconds;
        state.counters["statistics_s"] = statisticsSeconds;
        state.counters["statistics_vs_dump"] = statisticsSeconds / dumpSeconds;
        state.counters["gap_ms"] = gapMs;
        state.counters["counts_MB"] = double(statistics.statistics().bins().heldBytes() +
                                             statistics.statistics().timeline().heldBytes()) / 1e6;
        state.counters["peak_over_loaded_MB"] = (counted.peakBytes - loaded.residentBytes) / 1e6;
        state.counters["graph_paint_ms"] = graphMs;
        state.counters["graph_1ms_paint_ms"] = fineGraphMs;
        state.counters["bin_ms"] = double(statistics.statistics().bins().baseMs());
        state.counters["threads"] = double(window->model()->pool().threadCount());
        window->close();
        window.reset();
    }
}
// Game and GateKeeper logs of 200 MB; of 1000 MB too with ZR_BENCH_LARGE=1.
void statisticsArguments(benchmark::internal::Benchmark* benchmark) {
    std::vector<int> sizes{200};
    if (qEnvironmentVariableIntValue("ZR_BENCH_LARGE") == 1) sizes.push_back(1000);
    for (const int megabytes : sizes)
        for (const int protocolIndex : {int(kGame), int(kGateKeeper)}) benchmark->Args({protocolIndex, megabytes});
}
BENCHMARK(BM_Statistics)
    ->ArgNames({"protocol", "MB"})
    ->Apply(statisticsArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A live capture flooded by the stand-in client zrNetLogFloodClient, started
// by "&Launch!": the time until every record has arrived (read and logged by
// the client's reader) against the time until every record shows in the tree,
// and the longest time the shown window went without an event-loop turn.
void BM_LiveFlood(benchmark::State& state) {
    const char* recordsText = std::getenv("ZR_BENCH_FLOOD_RECORDS");
    const int records = recordsText ? std::atoi(recordsText) : 1000000;
    QTemporaryDir runtimeDir, workDir, settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    qputenv("ZR_FLOOD_RECORDS", QByteArray::number(records));
    const QString previousDirectory = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    double arrivedSeconds = 0, shownSeconds = 0, longestGapMs = 0, paints = 0, shown = 0;
    for (auto _ : state) {
        auto window = std::make_unique<zrNetLogGUI>();
        window->show();
        qobject_cast<QLineEdit*>(window->findChild<QLabel*>()->buddy())->setText(QStringLiteral(ZRNETLOGFLOODCLIENT_PATH));
        QCoreApplication::processEvents();
        Responsiveness responsiveness(window->view()->viewport());
        const Memory before = memoryNow();
        resetPeakMemory();
        QElapsedTimer clock;
        clock.start();
        window->onLaunch();
        qint64 arrivedNs = -1, shownNs = -1;
        bool clientRead = false;
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            // The capture thread listens on after the client's end; its reader ends with the client.
            auto* capture = window->findChild<PipeThread*>();
            const int reading = capture != nullptr ? capture->clientsReading() : 0;
            clientRead = clientRead || reading > 0;
            if (arrivedNs < 0 && clientRead && reading == 0) arrivedNs = clock.nsecsElapsed();
            if (shownNs < 0 && window->model()->messageCount() >= uint64_t(records)) shownNs = clock.nsecsElapsed();
            if ((arrivedNs >= 0 && shownNs >= 0) || clock.elapsed() > 600000) loop.quit();
        });
        check.start(5);
        loop.exec();
        arrivedSeconds += double(arrivedNs) / 1e9;
        shownSeconds += double(shownNs) / 1e9;
        state.SetIterationTime(double(shownNs) / 1e9);
        longestGapMs = std::max(longestGapMs, double(responsiveness.longestGapMs()));
        paints += responsiveness.paints();
        shown = double(window->model()->messageCount());
        const Memory after = memoryNow();
        double logBytes = 0;
        for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
            logBytes += double(QFileInfo(QString::fromLatin1(logFileNameOf(protocolIndex))).size());
        state.counters["peak_MB"] = after.peakBytes / 1e6;
        state.counters["logs_MB"] = logBytes / 1e6;
        state.counters["peak_vs_logs"] = (after.peakBytes - before.residentBytes) / logBytes;
        window->close();
    }
    QDir::setCurrent(previousDirectory);
    const double runs = double(state.iterations());
    state.SetItemsProcessed(int64_t(runs * records));
    state.counters["records"] = records;
    state.counters["shown"] = shown;
    state.counters["arrived_s"] = arrivedSeconds / runs;
    state.counters["shown_s"] = shownSeconds / runs;
    state.counters["shown_vs_arrived"] = shownSeconds / arrivedSeconds;
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["tree_paints"] = paints / runs;
}
BENCHMARK(BM_LiveFlood)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

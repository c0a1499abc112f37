// Throughput of reading saved logs and decoding them into a tree, on logs of
// at least 50 MB written by our sample-traffic generator; what a user waits
// for in the shown window, loading such a log or watching a flood of records.
//   bench_netlog [--benchmark_filter=...]   (ZR_BENCH_LOG_MB sets the size,
//   ZR_BENCH_FLOOD_RECORDS the records of the flood)
// The window benchmarks show the window (offscreen platform, which paints; or
// the display of QT_QPA_PLATFORM=xcb).

#include "capture/log_file.h"
#include "game/message_queues.h"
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
#include <QTreeWidget>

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

// The sample log of a protocol as a file of its own, named as a capture names
// it; ZR_BENCH_LOG_DIR may name a directory of logs zrNetLogGen wrote before.
QString sampleLogFile(const QTemporaryDir& dir, int protocolIndex) {
    const QString logName = QString::fromLatin1(logFileNameOf(protocolIndex));
    const QString given = qEnvironmentVariable("ZR_BENCH_LOG_DIR");
    if (!given.isEmpty() && QFileInfo::exists(given + QLatin1Char('/') + logName))
        return given + QLatin1Char('/') + logName;
    std::FILE* file = sampleLog(protocolIndex);
    std::rewind(file);
    const QString path = dir.filePath(logName);
    QFile copy(path);
    copy.open(QIODevice::WriteOnly);
    std::vector<char> buffer(1 << 20);
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;)
        copy.write(buffer.data(), qint64(got));
    return path;
}

// What a user waits for: a generated log loaded through the shown window's
// loader (progress dialog after its usual second), decoded and painted. Each
// iteration first times zrNetLogDump on the same file, so that the ratio of
// the two is taken from one run on the same machine state.
void windowLoad(benchmark::State& state, int protocolIndex) {
    if (sampleExchangeFor(protocolIndex) == nullptr) {
        state.SkipWithError("no sample traffic for this protocol");
        return;
    }
    QTemporaryDir dir;
    const QString path = sampleLogFile(dir, protocolIndex);
    const double bytes = double(QFileInfo(path).size());
    double windowSeconds = 0, dumpSeconds = 0, longestGapMs = 0, paints = 0, messages = 0;
    bool progressShown = false;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess dump;
        dump.setStandardOutputFile(QProcess::nullDevice());
        dump.start(QStringLiteral(ZRNETLOGDUMP_PATH), {path});
        dump.waitForFinished(-1);
        dumpSeconds += double(clock.nsecsElapsed()) / 1e9;

        auto window = std::make_unique<zrNetLogGUI>();
        window->setFileChooser([&](QWidget*, const QString&) { return path; });
        window->show();
        QCoreApplication::processEvents();
        Responsiveness responsiveness(window->tree()->viewport());
        QTimer progressWatch;
        QObject::connect(&progressWatch, &QTimer::timeout, [&] {
            if (auto* dialog = window->findChild<QProgressDialog*>()) progressShown |= dialog->isVisible();
        });
        progressWatch.start(100);
        clock.restart();
        protocolIndex == 0 ? window->onLoadGate() : protocolIndex == 1 ? window->onLoadAuth() : window->onLoadGame();
        QCoreApplication::processEvents();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        windowSeconds += seconds;
        state.SetIterationTime(seconds);
        longestGapMs = std::max(longestGapMs, double(responsiveness.longestGapMs()));
        paints += responsiveness.paints();
        messages = window->tree()->topLevelItemCount();
        window->hide();
    }
    const double runs = double(state.iterations());
    state.SetBytesProcessed(int64_t(runs * bytes));
    state.counters["messages"] = messages;
    state.counters["log_MB"] = bytes / 1e6;
    state.counters["window_s"] = windowSeconds / runs;
    state.counters["dump_s"] = dumpSeconds / runs;
    state.counters["window_vs_dump"] = windowSeconds / dumpSeconds;
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["tree_paints"] = paints / runs;
    state.counters["progress_shown"] = progressShown ? 1 : 0;
}

void BM_WindowLoadGateKeeperLog(benchmark::State& state) { windowLoad(state, 0); }
void BM_WindowLoadGameLog(benchmark::State& state) { windowLoad(state, 2); }
BENCHMARK(BM_WindowLoadGateKeeperLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_WindowLoadGameLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A live capture flooded by the stand-in client zrNetLogFloodClient, started
// by "&Launch!": the time until every record has arrived (read and logged by
// the capture thread) against the time until every record shows in the tree,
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
        Responsiveness responsiveness(window->tree()->viewport());
        QElapsedTimer clock;
        clock.start();
        window->onLaunch();
        qint64 arrivedNs = -1, shownNs = -1;
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            auto* capture = window->findChild<PipeThread*>();
            if (arrivedNs < 0 && capture != nullptr && capture->isFinished()) arrivedNs = clock.nsecsElapsed();
            if (shownNs < 0 && window->tree()->topLevelItemCount() >= records) shownNs = clock.nsecsElapsed();
            if ((arrivedNs >= 0 && shownNs >= 0) || clock.elapsed() > 600000) loop.quit();
        });
        check.start(5);
        loop.exec();
        arrivedSeconds += double(arrivedNs) / 1e9;
        shownSeconds += double(shownNs) / 1e9;
        state.SetIterationTime(double(shownNs) / 1e9);
        longestGapMs = std::max(longestGapMs, double(responsiveness.longestGapMs()));
        paints += responsiveness.paints();
        shown = window->tree()->topLevelItemCount();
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

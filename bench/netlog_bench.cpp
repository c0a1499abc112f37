// Throughput of reading saved logs and decoding them into a tree, on logs of
// at least 50 MB written by our sample-traffic generator.
//   bench_netlog [--benchmark_filter=...]   (ZR_BENCH_LOG_MB sets the size)

#include "capture/log_file.h"
#include "capture/message_queues.h"
#include "capture/zrnetlog_gui.h"
#include "testing/sample_traffic.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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
        auto tree = std::make_unique<QTreeWidget>();
        MessageQueues queues;
        for (const LogRecord& record : records) queues.push(record);
        state.ResumeTiming();
        queues.drain(tree.get());
        benchmark::DoNotOptimize(tree->topLevelItemCount());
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

// What a user waits for: a generated GateKeeper log loaded through the window's
// loader, decoded and shown (window on the offscreen platform).
void BM_WindowLoadGateKeeperLog(benchmark::State& state) {
    std::FILE* file = sampleLog(0);
    std::fseek(file, 0, SEEK_END);
    const long bytes = std::ftell(file);
    std::rewind(file);
    const QString path = QDir::temp().filePath(QStringLiteral("zr-bench-GateKeeper.log"));
    {
        QFile copy(path);
        copy.open(QIODevice::WriteOnly);
        std::vector<char> buffer(1 << 20);
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) copy.write(buffer.data(), qint64(got));
    }
    int64_t messages = 0;
    for (auto _ : state) {
        auto window = std::make_unique<zrNetLogGUI>();
        window->setProgressDelay(1000000000);
        window->setFileChooser([&](QWidget*, const QString&) { return path; });
        window->show();
        window->onLoadGate();
        QCoreApplication::processEvents();
        messages = window->tree()->topLevelItemCount();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    QFile::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["messages"] = double(messages);
    state.counters["log_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_WindowLoadGateKeeperLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

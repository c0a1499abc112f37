// The headless decoder over large logs, and what one costly message can cost
// the decoders under the message budget.
//   bench_netlog_dump [--benchmark_filter=...]   (ZR_BENCH_LOG_MB sets the log size, 50 by default)

#include "diagnostics/debug_channel.h"
#include "game/message_queues.h"
#include "dump/log_dump.h"
#include "testing/hostile_messages.h"
#include "testing/sample_traffic.h"

#include <QApplication>
#include <QDir>
#include <QIODevice>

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

// The generated logs of this run, by protocol index; removed at the end.
std::map<int, std::string>& generatedLogs() {
    static std::map<int, std::string> paths;
    return paths;
}

// One generated log per protocol, written once per run.
const std::string& sampleLogPath(int protocolIndex) {
    std::map<int, std::string>& paths = generatedLogs();
    auto found = paths.find(protocolIndex);
    if (found != paths.end()) return found->second;
    const std::string path =
        QDir::temp().filePath(QStringLiteral("zr-bench-dump-%1.log").arg(protocolIndex)).toStdString();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    writeSampleLog(file, protocolIndex, logBytes(), 7);
    std::fclose(file);
    return paths[protocolIndex] = path;
}

// Takes every byte and keeps none, counting them.
class CountingDevice : public QIODevice {
public:
    CountingDevice() { open(QIODevice::WriteOnly); }
    qint64 bytes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 count) override {
        bytes += count;
        return count;
    }
};

// The streaming dump of a whole generated log, in text.
void dumpLog(benchmark::State& state, int protocolIndex) {
    const std::string& path = sampleLogPath(protocolIndex);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    const long bytes = std::ftell(file);
    std::fclose(file);
    qint64 written = 0;
    for (auto _ : state) {
        CountingDevice out;
        dumpLogs({{path, protocolIndex}}, out, TreeFormat::Text);
        written = out.bytes;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["log_MB"] = double(bytes) / 1e6;
    state.counters["out_MB"] = double(written) / 1e6;
}

void BM_DumpGateKeeperLog(benchmark::State& state) { dumpLog(state, 0); }
void BM_DumpAuthLog(benchmark::State& state) { dumpLog(state, 1); }
void BM_DumpGameLog(benchmark::State& state) { dumpLog(state, 2); }
BENCHMARK(BM_DumpGateKeeperLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DumpAuthLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DumpGameLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One costly message drained into a tree, as the window decodes it, and freed.
void decodeCostlyMessage(benchmark::State& state, int protocolIndex, const std::vector<uint8_t>& payload) {
    for (auto _ : state) {
        DisplayTree tree;
        MessageQueues queues;
        queues.push({protocolIndex, 1, 0, payload});
        queues.drain(tree);
        benchmark::DoNotOptimize(tree.topCount());
    }
    state.counters["message_bytes"] = double(payload.size());
}

// 63 game messages nested in records of 64 MiB each: the second inflation
// passes the budget.
void BM_NestedGameMessages(benchmark::State& state) {
    decodeCostlyMessage(state, 2, nestedGameMessagesPayload(63, 64u << 20));
}
// A blob that inflates to 64 MiB: within the budget, shown whole.
void BM_SdlBlobOf64MiB(benchmark::State& state) { decodeCostlyMessage(state, 2, inflatingSdlStatePayload(64u << 20)); }
// Two million set bits: the node limit ends the message at a million nodes.
void BM_DenseRelevanceRegions(benchmark::State& state) {
    decodeCostlyMessage(state, 2, denseRelevanceRegionsPayload(65536));
}
// 400,000 unsupported notify events made by an inflation's zeros.
void BM_NotifyEventFlood(benchmark::State& state) { decodeCostlyMessage(state, 2, notifyEventFloodPayload(400000)); }
// 60 million null receivers made by an inflation's zeros: the node limit ends the message.
void BM_NullReceiverFlood(benchmark::State& state) { decodeCostlyMessage(state, 2, nullReceiverFloodPayload(60000000)); }
// 1.2 million node ids in one Auth message.
void BM_LongNodeList(benchmark::State& state) { decodeCostlyMessage(state, 1, longNodeListPayload(1200000)); }
BENCHMARK(BM_NestedGameMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SdlBlobOf64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DenseRelevanceRegions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NotifyEventFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NullReceiverFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongNodeList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setDebugSink([](std::string_view) {});   // the costly messages report their limits there
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [protocolIndex, path] : generatedLogs()) std::remove(path.c_str());
    return 0;
}

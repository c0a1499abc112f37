// The headless decoder over large logs, what each of zrNetLogDump's options
// costs against the plain dump, and what one costly message can cost the
// decoders under the message budget.
//   bench_netlog_dump [--benchmark_filter=...]   (ZR_BENCH_LOG_MB sets the log size, 50 by default;
//   ZR_BENCH_LOG_DIR=DIR takes the logs zrNetLogGen wrote in DIR instead, for the options)

#include "diagnostics/debug_channel.h"
#include "game/message_queues.h"
#include "analysis/log_dump.h"
#include "testing/hostile_messages.h"
#include "testing/sample_traffic.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIODevice>
#include <QProcess>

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

// The log of a protocol for the options: DIR's own (ZR_BENCH_LOG_DIR) or the one generated here.
QString optionsLogPath(int protocolIndex) {
    static const char* const kLogFiles[] = {"GateKeeper.log", "Auth.log", "Game.log"};
    if (const char* directory = std::getenv("ZR_BENCH_LOG_DIR"))
        return QDir(QString::fromLocal8Bit(directory)).filePath(QString::fromLatin1(kLogFiles[protocolIndex]));
    return QString::fromStdString(sampleLogPath(protocolIndex));
}

// The whole zrNetLogDump process, its output thrown away, in seconds.
double dumpProcessSeconds(const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(ZRNETLOGDUMP_PATH), arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return 0;
    return double(timer.nsecsElapsed()) / 1e9;
}

// zrNetLogDump with an option and without it on the same log in the same run,
// in the order plain, option, option, plain, so that neither gains from going
// second (a warm page cache, a machine whose load changes): the option's time,
// and its time against the plain dump's (vs_plain).
void dumpOptionAgainstPlain(benchmark::State& state, int protocolIndex, const QStringList& option) {
    static const char* const kProtocols[] = {"gatekeeper", "auth", "game"};
    const QStringList plain{QStringLiteral("--protocol"), QString::fromLatin1(kProtocols[protocolIndex]),
                            optionsLogPath(protocolIndex)};
    double plainSeconds = 0;
    double optionSeconds = 0;
    bool failed = false;
    for (auto _ : state) {
        double runs[4] = {};
        for (int run = 0; run < 4; ++run) {
            runs[run] = dumpProcessSeconds(run == 0 || run == 3 ? plain : option + plain);
            failed = failed || runs[run] == 0;
        }
        plainSeconds = (runs[0] + runs[3]) / 2;
        optionSeconds = (runs[1] + runs[2]) / 2;
        state.SetIterationTime(optionSeconds);
    }
    if (failed) state.SkipWithError("zrNetLogDump failed");
    state.counters["plain_s"] = plainSeconds;
    state.counters["vs_plain"] = plainSeconds > 0 ? optionSeconds / plainSeconds : 0;
}

#define ZR_DUMP_OPTION(name, protocolIndex, ...)                                                       \
    BENCHMARK_CAPTURE(dumpOptionAgainstPlain, name, protocolIndex, QStringList{__VA_ARGS__})          \
        ->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)
// Who mentions a player (a name in Auth and Game traffic); the messages of one kind, by message name or
// carried class; the capture as one timeline; the statistics instead of the tree; JSON lines; a display
// filter.
ZR_DUMP_OPTION(match_gatekeeper, 0, "--match", "nadia");
ZR_DUMP_OPTION(match_auth, 1, "--match", "nadia");
ZR_DUMP_OPTION(match_game, 2, "--match", "nadia");
ZR_DUMP_OPTION(name_gatekeeper, 0, "--name", "*Ping*");
ZR_DUMP_OPTION(name_auth, 1, "--name", "*Ping*");
ZR_DUMP_OPTION(name_game, 2, "--name", "zrLoadAvatarMsg");
ZR_DUMP_OPTION(time_order_gatekeeper, 0, "--time-order");
ZR_DUMP_OPTION(time_order_auth, 1, "--time-order");
ZR_DUMP_OPTION(time_order_game, 2, "--time-order");
ZR_DUMP_OPTION(stats_gatekeeper, 0, "--stats");
ZR_DUMP_OPTION(stats_auth, 1, "--stats");
ZR_DUMP_OPTION(stats_game, 2, "--stats");
// One JSON object per message, for tools that stream a capture.
ZR_DUMP_OPTION(json_lines_gatekeeper, 0, "--json-lines");
ZR_DUMP_OPTION(json_lines_auth, 1, "--json-lines");
ZR_DUMP_OPTION(json_lines_game, 2, "--json-lines");
// A field's value, which every line of every message is read for; and a filter that keeps nothing.
ZR_DUMP_OPTION(filter_field_gatekeeper, 0, "--filter", "\"Trans ID\" == 1234");
ZR_DUMP_OPTION(filter_field_auth, 1, "--filter", "\"Player ID\" == 1234");
ZR_DUMP_OPTION(filter_field_game, 2, "--filter", "\"Player ID\" == 1234");
ZR_DUMP_OPTION(filter_text_game, 2, "--filter", "text contains \"nobody says this\"");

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

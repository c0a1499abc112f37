// Status-log posting and shader-header writing, the support pieces on a hot path.
#include "arg_parser.h"
#include "shader_header.h"
#include "status_log.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {
void BM_StatusLogPostLineToFile(benchmark::State& state) {
    zrStatusLog& log = *zrStatusLog::FindOrCreateLog("bench/post-line.log");
    // Argument 1 adds no flag here and is labelled flushed; argument 0 adds kLogNoFlush and is
    // labelled buffered.
    const uint32_t flush = state.range(0) ? 0 : kLogNoFlush;
    log.SetFlags(log.Flags() | flush | kLogThreadTag);
    const std::string line(80, 'x');
    for (auto _ : state)
        log.PostLine(line, kLogWhite);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "flushed" : "buffered");
}
// The flags are only added to those the log already has, so the flushed case comes first: a
// kLogNoFlush left by the buffered run would not be cleared.
BENCHMARK(BM_StatusLogPostLineToFile)->Arg(1)->Arg(0);

void BM_StatusLogPostTextInMemory(benchmark::State& state) {
    zrStatusLog& log = *zrStatusLog::FindOrCreateLog("bench/memory.log");
    log.SetFlags(log.Flags() | kLogNoFile);
    const std::string text = "first line of the text\nsecond line of the text\nthird\n";
    for (auto _ : state)
        log.PostText(kLogGreen, text);
    // The text holds three lines, so the rate counts lines, not posts, and compares with the
    // single-line benchmark.
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_StatusLogPostTextInMemory);

void BM_FormatShaderHeader(benchmark::State& state) {
    std::vector<uint8_t> code(static_cast<size_t>(state.range(0)));
    // 37 is odd, so the bytes run through all 256 values before repeating; i = 7 gives 259, stored
    // as 3.
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<uint8_t>(i * 37);
    for (auto _ : state)
        benchmark::DoNotOptimize(formatShaderHeader("vs_WaveFixedFin6", "ShaderSrc/vs_WaveFixedFin6.inl", code));
    // Throughput is measured in bytes of shader code taken in, not in header text produced.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FormatShaderHeader)->Arg(1024)->Arg(16384);

void BM_ArgParserCrashHandlerLine(benchmark::State& state) {
    const std::vector<std::string> arguments = {"KelCrashHandler.exe", "KelLive-Crash-1234", "-force=false"};
    for (auto _ : state) {
        // The parser is built anew each time because it remembers having taken the program name.
        // Reused, it would put "KelCrashHandler.exe" in the only positional slot and reject the
        // next argument.
        zrArgParser parser({{kArgRequired | kArgString, "file", 0}, {kArgFlagged | kArgBool, "force", 1}});
        zrArgParseState parseState;
        benchmark::DoNotOptimize(parser.Parse(parseState, arguments));
    }
}
BENCHMARK(BM_ArgParserCrashHandlerLine);
}  // namespace

int main(int argc, char** argv) {
    // Keep the benchmark's log files out of the user's own data directory.
    setenv("XDG_DATA_HOME", "bench-data-home", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

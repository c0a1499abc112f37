// Assembling the 40-shader benchmark corpus with the native Direct3D 9
// assembler. The same corpus through D3DAssemble under Wine, timed inside
// the helper so that Wine's start-up is left out:
//   bench_d3d9asm --write-records corpus.bin
//   wine d3dassemble_ref.exe corpus.bin out.txt --repeat 50   (last line: TIME <us>)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9asm.h"
#include "shader_generator.h"

namespace {

void BM_AssembleCorpusOf40(benchmark::State& state) {
    const std::vector<std::string> shaders = d3d9asm::testing::benchmarkCorpus();
    size_t bytes = 0;
    for (const auto& s : shaders) bytes += s.size();
    for (auto _ : state) {
        for (const auto& source : shaders) {
            d3d9asm::Result result = d3d9asm::assemble(source);
            benchmark::DoNotOptimize(result.code.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shaders.size()));
}
BENCHMARK(BM_AssembleCorpusOf40)->Unit(benchmark::kMicrosecond);

int writeRecords(const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return 1;
    for (const auto& source : d3d9asm::testing::benchmarkCorpus()) {
        std::fprintf(out, "%zu\n", source.size());
        std::fwrite(source.data(), 1, source.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-records") == 0) return writeRecords(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

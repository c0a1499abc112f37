// Compares the native assembler with D3DAssemble under Wine on random valid
// shaders of every model. The seed is fixed; D3D9ASM_DIFF_COUNT (shaders per
// model, default 300) and D3D9ASM_DIFF_SEED make longer or other runs:
//   D3D9ASM_DIFF_COUNT=2000 D3D9ASM_DIFF_SEED=7 ./zr_d3d9asm_differential_test
//
// With --update-corpus DIR the program instead writes the expected file of
// every corpus source below DIR from D3DAssemble's answers.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corpus.h"
#include "d3d9asm.h"
#include "reference_runner.h"
#include "shader_generator.h"

namespace d3d9asm::testing {
namespace {

constexpr int kDefaultCountPerModel = 300;
constexpr uint64_t kDefaultSeed = 20261216;
constexpr int kInstructionsPerShader = 16;

int envInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

std::string wineprefix() {
    const char* value = std::getenv("WINEPREFIX");
    return value && *value ? value : D3D9ASM_WINEPREFIX;
}

// The first token where two byte codes differ, described for the report.
std::string describeMismatch(const Result& native, const Result& reference) {
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line, "hresult native %08x, D3DAssemble %08x\n", native.hresult, reference.hresult);
    text += line;
    size_t tokens = std::max(native.code.size(), reference.code.size()) / 4;
    for (size_t i = 0; i < tokens; ++i) {
        auto tokenAt = [i](const std::vector<uint8_t>& code) -> std::string {
            if (i * 4 + 3 >= code.size()) return "(none)";
            uint32_t t = code[i * 4] | (code[i * 4 + 1] << 8) | (code[i * 4 + 2] << 16) |
                         (static_cast<uint32_t>(code[i * 4 + 3]) << 24);
            char word[12];
            std::snprintf(word, sizeof word, "%08x", t);
            return word;
        };
        std::string a = tokenAt(native.code), b = tokenAt(reference.code);
        if (a != b) {
            std::snprintf(line, sizeof line, "first difference at token %zu: native %s, D3DAssemble %s\n", i,
                          a.c_str(), b.c_str());
            text += line;
            break;
        }
    }
    text += "native message: " + native.message + "\nD3DAssemble message: " + reference.message + "\n";
    return text;
}

// Whether a shader holds an index in brackets without an address register
// (c[5], r1[2]) and one with (c[a0.x + 3]), for the summary.
struct BracketForms {
    bool constant = false;
    bool relative = false;
};

BracketForms bracketFormsOf(std::string_view source) {
    BracketForms forms;
    for (size_t open = source.find('['); open != std::string_view::npos; open = source.find('[', open + 1)) {
        std::string_view inside = source.substr(open + 1, source.find(']', open) - open - 1);
        bool address = inside.find("a0") != std::string_view::npos || inside.find("aL") != std::string_view::npos;
        (address ? forms.relative : forms.constant) = true;
    }
    return forms;
}

TEST(D3DAssembleDifferential, RandomShadersOfEveryModelMatchByteForByte) {
    const int count = envInt("D3D9ASM_DIFF_COUNT", kDefaultCountPerModel);
    const uint64_t seed = static_cast<uint64_t>(envInt("D3D9ASM_DIFF_SEED", static_cast<int>(kDefaultSeed)));
    ShaderGenerator generator(seed);
    std::vector<std::string> sources;
    std::vector<std::string_view> models;
    for (int i = 0; i < count; ++i)
        for (std::string_view model : kGeneratedModels) {
            sources.push_back(generator.generate(model, kInstructionsPerShader));
            models.push_back(model);
        }

    ReferenceRun reference = runReference(sources, D3DASSEMBLE_REF_EXE, wineprefix());
    ASSERT_TRUE(reference.ok) << reference.error;

    std::map<std::string_view, int> compared, mismatched, constantIndexes, relativeIndexes;
    for (size_t i = 0; i < sources.size(); ++i) {
        Result native = assemble(sources[i]);
        const Result& expected = reference.results[i];
        ++compared[models[i]];
        BracketForms forms = bracketFormsOf(sources[i]);
        constantIndexes[models[i]] += forms.constant;
        relativeIndexes[models[i]] += forms.relative;
        // Every generated shader is meant to be valid; one D3DAssemble refuses
        // is a fault of the generator, reported the same way.
        EXPECT_EQ(expected.hresult, 0u) << "D3DAssemble refused a generated shader:\n"
                                        << sources[i] << expected.message;
        if (native.hresult != expected.hresult || native.code != expected.code) {
            ++mismatched[models[i]];
            ADD_FAILURE() << "mismatch for a " << models[i] << " shader (seed " << seed << ", shader " << i
                          << "):\n"
                          << sources[i] << "\n"
                          << describeMismatch(native, expected);
        }
    }
    for (std::string_view model : kGeneratedModels)
        std::printf("%-7s %5d random shaders compared (%d with constant indexes, %d relative), %d mismatches\n",
                    std::string(model).c_str(), compared[model], constantIndexes[model], relativeIndexes[model],
                    mismatched[model]);
}

int updateCorpus(const std::string& directory) {
    std::vector<CorpusCase> cases = loadCorpusSources(directory);
    // Wine's preprocessor keeps state after some failures; one process per
    // case keeps every answer independent of the ones before it.
    int written = 0;
    for (const auto& c : cases) {
        ReferenceRun run = runReference({c.source}, D3DASSEMBLE_REF_EXE, wineprefix());
        if (!run.ok) {
            std::fprintf(stderr, "%s: %s\n", c.name.c_str(), run.error.c_str());
            return 1;
        }
        writeFile(directory + "/" + c.name + ".expected", formatExpected(run.results[0]));
        ++written;
    }
    std::printf("%d expected files written\n", written);
    return 0;
}

}  // namespace
}  // namespace d3d9asm::testing

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--update-corpus") return d3d9asm::testing::updateCorpus(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The native assembler against the answers D3DAssemble gave under Wine for
// the checked-in corpus (test/corpus/<model>/*.asm beside *.expected).

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "corpus.h"
#include "d3d9asm.h"

namespace d3d9asm::testing {
namespace {

// Cases named *_msgdiff_* are ones where D3DAssemble's message holds bytes
// of stale memory: result and code must match, the message need not.
// Cases named *_refused_* are ones where D3DAssemble writes byte code from
// stale memory or rewrites instructions in a way not followed: the native
// assembler refuses them with a message.
TEST(D3D9AsmCorpus, EveryCaseMatchesD3DAssemble) {
    std::vector<CorpusCase> cases = loadCorpus(D3D9ASM_CORPUS_DIR);
    ASSERT_GE(cases.size(), 100u);
    std::map<std::string, int> perModel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result native = assemble(c.source);
        ++perModel[c.name.substr(0, c.name.find('/'))];
        if (c.name.find("_refused_") != std::string::npos) {
            EXPECT_FALSE(native.ok);
            EXPECT_EQ(native.hresult, kInvalidSource);
            EXPECT_NE(native.message.find("Line "), std::string::npos);
            continue;
        }
        EXPECT_EQ(native.hresult, c.expected.hresult);
        EXPECT_EQ(native.ok, c.expected.ok);
        EXPECT_EQ(tokensText(native.code), tokensText(c.expected.code));
        if (c.name.find("_msgdiff_") == std::string::npos) EXPECT_EQ(native.message, c.expected.message);
    }
    for (const auto& [model, count] : perModel) std::printf("%-12s %d corpus cases\n", model.c_str(), count);
}

// Both outcomes occur for every model: the corpus holds valid and invalid shaders.
TEST(D3D9AsmCorpus, EveryModelHasValidAndInvalidCases) {
    std::map<std::string, std::pair<int, int>> outcomes;
    for (const auto& c : loadCorpus(D3D9ASM_CORPUS_DIR)) {
        auto& [valid, invalid] = outcomes[c.name.substr(0, c.name.find('/'))];
        (c.expected.ok ? valid : invalid)++;
    }
    for (const char* model : {"vs_1_1", "vs_2_0", "vs_2_x", "vs_3_0", "ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4",
                              "ps_2_0", "ps_2_x", "ps_3_0"}) {
        SCOPED_TRACE(model);
        EXPECT_GT(outcomes[model].first, 0);
        EXPECT_GT(outcomes[model].second, 0);
    }
}

}  // namespace
}  // namespace d3d9asm::testing

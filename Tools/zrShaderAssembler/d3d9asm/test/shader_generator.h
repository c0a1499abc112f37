#pragma once
// Writes random Direct3D 9 assembly shaders that D3DAssemble accepts, for the
// differential test and the benchmark: random instructions of a model with
// random registers, write masks, swizzles and modifiers that it allows.
// Register numbers are now and then written with an index in brackets, a
// constant one (c[2 + 3], r1[4 - 2], v[IDX + 1] with a macro) or a relative
// one, the latter also past the model's register count where D3DAssemble
// allows it (inputs and outputs of 3.0 shaders).

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace d3d9asm::testing {

// The models in the generator's order, by their version spelling.
extern const std::vector<std::string_view> kGeneratedModels;

class ShaderGenerator {
public:
    explicit ShaderGenerator(uint64_t seed) : random_(seed) {}

    // One shader of the model ("vs_2_0", ...), with about `instructions` lines.
    std::string generate(std::string_view model, int instructions);

private:
    struct Context;
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool chance(int percent) { return pick(100) < percent; }
    std::string mask();
    std::string swizzle();
    std::string number();
    std::string indexTerms(Context& c, int value);
    std::string numbered(Context& c, std::string_view prefix, int number);
    std::string relative(Context& c, std::string_view prefix, std::string_view address, int number);
    int beyondCount(int count);
    std::string relativeSource(Context& c);
    std::string source(Context& c, bool allowRelative = true, bool withSwizzle = true);
    std::string dest(Context& c);
    std::string instruction(Context& c);
    std::string declarations(Context& c);

    std::mt19937_64 random_;
};

// The 40 shaders the benchmark assembles: every model in turn, 24
// instructions each, from a fixed seed, so that native and D3DAssemble
// timings measure the same work.
std::vector<std::string> benchmarkCorpus();

}  // namespace d3d9asm::testing

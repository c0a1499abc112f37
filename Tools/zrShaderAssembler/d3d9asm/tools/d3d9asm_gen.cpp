// Writes random shaders from the test generator in the record format of
// d3dassemble_ref: d3d9asm_gen <per model> <seed> <instructions> <output file>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shader_generator.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: d3d9asm_gen <per model> <seed> <instructions> <output file>\n");
        return 2;
    }
    int perModel = std::atoi(argv[1]);
    d3d9asm::testing::ShaderGenerator generator(std::strtoull(argv[2], nullptr, 10));
    int instructions = std::atoi(argv[3]);
    FILE* out = std::fopen(argv[4], "wb");
    if (!out) return 2;
    for (int i = 0; i < perModel; ++i)
        for (auto model : d3d9asm::testing::kGeneratedModels) {
            std::string source = generator.generate(model, instructions);
            std::fprintf(out, "%zu\n", source.size());
            std::fwrite(source.data(), 1, source.size(), out);
        }
    return std::fclose(out) == 0 ? 0 : 1;
}

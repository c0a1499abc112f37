// Runs the native assembler over the same input format as d3dassemble_ref and
// writes the same output format, so the two can be compared line by line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "d3d9asm.h"

namespace {

std::string hexOf(const void* data, size_t size) {
    if (size == 0) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string text;
    auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: d3d9asm_cli <input file> <output file>\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    FILE* out = in ? std::fopen(argv[2], "wb") : nullptr;
    if (!in || !out) {
        std::fprintf(stderr, "d3d9asm_cli: cannot open files\n");
        return 2;
    }
    for (;;) {
        std::string count;
        int c;
        while ((c = std::fgetc(in)) != EOF && c != '\n') count += static_cast<char>(c);
        if (c == EOF) break;
        std::string source(std::strtoul(count.c_str(), nullptr, 10), '\0');
        if (!source.empty() && std::fread(source.data(), 1, source.size(), in) != source.size()) break;
        d3d9asm::Result r = d3d9asm::assemble(source);
        std::string message = r.message;
        // D3DAssemble's message blob ends with a NUL after assembler messages.
        if (!message.empty() && !r.ok && r.hresult == d3d9asm::kInvalidSource) message += '\0';
        std::fprintf(out, "%08x %s %s\n", r.hresult, hexOf(r.code.data(), r.code.size()).c_str(),
                     hexOf(message.data(), message.size()).c_str());
    }
    std::fclose(out);
    std::fclose(in);
    return 0;
}

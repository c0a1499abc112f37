// Reference runner: assembles shaders with D3DAssemble from d3dcompiler_47.dll
// so that the native assembler can be compared with it. Many shaders pass
// through one process because starting Wine costs seconds.
//
// Usage: d3dassemble_ref <input file> <output file> [--repeat N]
// The input holds, repeated until its end:
//   "<byte count>\n" followed by exactly that many bytes of source.
// The output receives one line per shader:
//   "<hresult, 8 hex digits> <code as hex> <message as hex>\n"
//   ("-" stands for an empty code or message).
// With "--repeat N" every shader is assembled N times and a last line
// "TIME <microseconds>" gives the time spent inside D3DAssemble alone.
// Files rather than the standard streams: the library's preprocessor reads
// the standard input and writes the standard output after a failed #include.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The blob interface as the library hands it out: IUnknown followed by the
// two buffer accessors.
struct Blob {
    struct VTable {
        HRESULT(__stdcall* queryInterface)(Blob*, const void*, void**);
        ULONG(__stdcall* addRef)(Blob*);
        ULONG(__stdcall* release)(Blob*);
        void*(__stdcall* bufferPointer)(Blob*);
        SIZE_T(__stdcall* bufferSize)(Blob*);
    };
    const VTable* vtable;
};

using AssembleFn = HRESULT(__stdcall*)(const void* data, SIZE_T size, const char* sourceName,
                                       const void* defines, void* include, UINT flags, Blob** code,
                                       Blob** messages);

std::string hexOf(Blob* blob) {
    if (!blob) return "-";
    auto* bytes = static_cast<const unsigned char*>(blob->vtable->bufferPointer(blob));
    SIZE_T size = blob->vtable->bufferSize(blob);
    if (size == 0) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (SIZE_T i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

void release(Blob* blob) {
    if (blob) blob->vtable->release(blob);
}

bool readRecord(FILE* in, std::vector<char>& source) {
    std::string count;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') count += static_cast<char>(c);
    if (c == EOF) return false;
    size_t size = std::strtoul(count.c_str(), nullptr, 10);
    source.resize(size);
    return size == 0 || std::fread(source.data(), 1, size, in) == size;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--repeat") == 0)) {
        std::fprintf(stderr, "usage: d3dassemble_ref <input file> <output file> [--repeat N]\n");
        return 2;
    }
    int repeat = argc == 5 ? std::atoi(argv[4]) : 0;
    FILE* in = std::fopen(argv[1], "rb");
    FILE* out = in ? std::fopen(argv[2], "wb") : nullptr;
    if (!in || !out) {
        std::fprintf(stderr, "d3dassemble_ref: cannot open %s\n", in ? argv[2] : argv[1]);
        return 2;
    }

    HMODULE library = LoadLibraryW(L"d3dcompiler_47.dll");
    if (!library) {
        std::fprintf(stderr, "d3dassemble_ref: cannot load d3dcompiler_47.dll\n");
        return 2;
    }
    auto assemble = reinterpret_cast<AssembleFn>(GetProcAddress(library, "D3DAssemble"));
    if (!assemble) {
        std::fprintf(stderr, "d3dassemble_ref: no D3DAssemble in d3dcompiler_47.dll\n");
        return 2;
    }

    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    LONGLONG ticks = 0;
    std::vector<char> source;
    while (readRecord(in, source)) {
        const void* data = source.empty() ? "" : source.data();
        for (int i = 1; i < repeat; ++i) {
            Blob* code = nullptr;
            Blob* messages = nullptr;
            QueryPerformanceCounter(&start);
            assemble(data, source.size(), nullptr, nullptr, nullptr, 0, &code, &messages);
            QueryPerformanceCounter(&stop);
            ticks += stop.QuadPart - start.QuadPart;
            release(code);
            release(messages);
        }
        Blob* code = nullptr;
        Blob* messages = nullptr;
        QueryPerformanceCounter(&start);
        HRESULT result = assemble(data, source.size(), nullptr, nullptr, nullptr, 0, &code, &messages);
        QueryPerformanceCounter(&stop);
        ticks += stop.QuadPart - start.QuadPart;
        std::fprintf(out, "%08lx %s %s\n", static_cast<unsigned long>(result), hexOf(code).c_str(),
                     hexOf(messages).c_str());
        std::fflush(out);
        release(code);
        release(messages);
    }
    if (repeat > 0)
        std::fprintf(out, "TIME %lld\n", static_cast<long long>(ticks * 1000000 / frequency.QuadPart));
    std::fclose(out);
    std::fclose(in);
    FreeLibrary(library);
    return 0;
}

#pragma once
// Runs D3DAssemble from Wine's d3dcompiler_47.dll through the d3dassemble_ref
// helper, many shaders per Wine start.

#include <string>
#include <vector>

#include "d3d9asm.h"

namespace d3d9asm::testing {

struct ReferenceRun {
    bool ok = false;             // false: the helper could not be run; error says why
    std::string error;
    std::vector<Result> results;  // one per source, in order; message without D3DAssemble's closing NUL
    long long microseconds = -1;  // time spent inside D3DAssemble when repeat > 0
};

// Assembles every source with D3DAssemble under Wine. helper is the path of
// d3dassemble_ref.exe, wineprefix the Wine prefix to use (created by Wine on
// first use). With repeat > 0 each source is assembled that many times and
// the time inside D3DAssemble is measured.
ReferenceRun runReference(const std::vector<std::string>& sources, const std::string& helper,
                          const std::string& wineprefix, int repeat = 0);

// The record format shared by the helper and the tools: "<size>\n<bytes>" per source.
std::string encodeRecords(const std::vector<std::string>& sources);

}  // namespace d3d9asm::testing

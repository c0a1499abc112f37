#pragma once
// The checked-in corpus: shader sources (*.asm) beside the result D3DAssemble
// gave for each under Wine (*.expected), so that tests compare without Wine.
//
// An expected file reads:
//   hresult 88760b59
//   code fffe0101 00000001 ... 0000ffff      ("code -" when there is none)
//   message:
//   <the message text, verbatim, to the end of the file>

#include <string>
#include <vector>

#include "d3d9asm.h"

namespace d3d9asm::testing {

struct CorpusCase {
    std::string name;  // path below the corpus directory, without extension
    std::string source;
    Result expected;
};

// Every *.asm below directory, sorted by name; throws std::runtime_error when
// a case has no readable expected file.
std::vector<CorpusCase> loadCorpus(const std::string& directory);

// Only the sources, for writing the expected files anew.
std::vector<CorpusCase> loadCorpusSources(const std::string& directory);

std::string formatExpected(const Result& result);
Result parseExpected(const std::string& text);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);

// The 32-bit tokens of byte code as lower-case hex words separated by spaces.
std::string tokensText(const std::vector<uint8_t>& code);

}  // namespace d3d9asm::testing

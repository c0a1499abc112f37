/*
 * Turns assembler results into expected-file text and back, and reads a directory tree of shader
 * sources into cases. formatExpected and parseExpected are a pair: the labels, line order and hex
 * tokens written by one are what the other checks and reads, so they must change together.
 * loadCorpus builds on loadCorpusSources and adds to each case the parsed file that lies beside
 * its source. Files are opened in binary mode, which keeps CRLF line ends as they are.
 */
#include "corpus.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace d3d9asm::testing {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string tokensText(const std::vector<uint8_t>& code) {
    std::string text;
    // Tokens are stored low byte first, so the bytes 01 01 fe ff give fffe0101. One to three bytes
    // left over at the end are dropped.
    for (size_t i = 0; i + 3 < code.size(); i += 4) {
        uint32_t token = code[i] | (code[i + 1] << 8) | (code[i + 2] << 16) | (static_cast<uint32_t>(code[i + 3]) << 24);
        char word[10];
        std::snprintf(word, sizeof word, "%08x", token);
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

std::string formatExpected(const Result& result) {
    char hr[16];
    std::snprintf(hr, sizeof hr, "%08x", result.hresult);
    std::string code = tokensText(result.code);
    return std::string("hresult ") + hr + "\ncode " + (code.empty() ? "-" : code) + "\nmessage:\n" + result.message;
}

Result parseExpected(const std::string& text) {
    Result result;
    size_t codeLine = text.find('\n');
    size_t messageLine = codeLine == std::string::npos ? codeLine : text.find('\n', codeLine + 1);
    size_t messageStart = messageLine == std::string::npos ? messageLine : text.find('\n', messageLine + 1);
    // Each search above passes npos on, so the test of messageStart covers all three line ends. It
    // must stand before the compare calls, whose start positions depend on them.
    if (text.rfind("hresult ", 0) != 0 || messageStart == std::string::npos ||
        text.compare(codeLine + 1, 5, "code ") != 0 || text.compare(messageLine + 1, 9, "message:\n") != 0)
        throw std::runtime_error("malformed expected file");
    result.hresult = static_cast<uint32_t>(std::stoul(text.substr(8, codeLine - 8), nullptr, 16));
    result.ok = result.hresult == 0;
    // The offset 6 skips the line end and the five characters of "code ".
    std::istringstream words(text.substr(codeLine + 6, messageLine - codeLine - 6));
    std::string word;
    while (words >> word) {
        if (word == "-") break;
        uint32_t token = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
        for (int b = 0; b < 4; ++b) result.code.push_back(static_cast<uint8_t>(token >> (8 * b)));
    }
    result.message = text.substr(messageStart + 1);
    return result;
}

std::vector<CorpusCase> loadCorpusSources(const std::string& directory) {
    std::vector<CorpusCase> cases;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".asm") continue;
        CorpusCase c;
        std::filesystem::path relative = std::filesystem::relative(entry.path(), directory);
        // The generic form uses forward slashes, and the tests take the part before the first one
        // as the model.
        c.name = relative.replace_extension().generic_string();
        c.source = readFile(entry.path().string());
        cases.push_back(std::move(c));
    }
    // Directory iteration has no fixed order; the sort gives one.
    std::sort(cases.begin(), cases.end(), [](const CorpusCase& a, const CorpusCase& b) { return a.name < b.name; });
    return cases;
}

std::vector<CorpusCase> loadCorpus(const std::string& directory) {
    std::vector<CorpusCase> cases = loadCorpusSources(directory);
    for (auto& c : cases) c.expected = parseExpected(readFile(directory + "/" + c.name + ".expected"));
    return cases;
}

}  // namespace d3d9asm::testing

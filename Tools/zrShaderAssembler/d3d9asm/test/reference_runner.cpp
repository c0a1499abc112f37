/*
 * Has Wine assemble a batch of shaders and turns the helper's answers into Result values. The
 * sources go as size-prefixed records into a file in a new temporary directory, one shell command
 * runs the helper on it, and each result line of the output file is decoded from hex. Success is
 * judged by the number of answers; the exit status only goes into the error text.
 */
#include "reference_runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace d3d9asm::testing {
namespace {

std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    if (hex == "-") return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing but a quote ends a single-quoted shell string, so a quote closes the string,
        // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

}  // namespace

std::string encodeRecords(const std::vector<std::string>& sources) {
    std::string data;
    // The size counts bytes, so a source may hold line ends itself: "nop\n" becomes "4\nnop\n".
    for (const auto& source : sources) data += std::to_string(source.size()) + "\n" + source;
    return data;
}

ReferenceRun runReference(const std::vector<std::string>& sources, const std::string& helper,
                          const std::string& wineprefix, int repeat) {
    ReferenceRun run;
    if (std::system("command -v wine >/dev/null 2>&1") != 0) {
        run.error = "wine is not installed: D3DAssemble cannot be run";
        return run;
    }
    if (std::ifstream(helper).fail()) {
        run.error = "the D3DAssemble helper " + helper + " was not built (is MinGW-w64 installed?)";
        return run;
    }
    char directory[] = "/tmp/d3d9asm-reference-XXXXXX";
    if (!mkdtemp(directory)) {
        run.error = "cannot create a temporary directory";
        return run;
    }
    std::string input = std::string(directory) + "/in.bin";
    std::string output = std::string(directory) + "/out.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // helper starts.
    std::ofstream(input, std::ios::binary) << encodeRecords(sources);
    std::string command = "WINEPREFIX=" + shellQuote(wineprefix) +
                          " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' wine " + shellQuote(helper) + " " +
                          shellQuote(input) + " " + shellQuote(output) +
                          (repeat > 0 ? " --repeat " + std::to_string(repeat) : "") + " </dev/null >/dev/null 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TIME ", 0) == 0) {
            run.microseconds = std::stoll(line.substr(5));
            continue;
        }
        // Code and message come in hex, so blanks and line ends in a message cannot split the
        // three fields; "-" stands for an empty one.
        std::istringstream fields(line);
        std::string hr, code, message;
        fields >> hr >> code >> message;
        Result result;
        result.hresult = static_cast<uint32_t>(std::stoul(hr, nullptr, 16));
        result.ok = result.hresult == 0;
        result.code = fromHex(code);
        std::vector<uint8_t> text = fromHex(message);
        if (!text.empty() && text.back() == 0) text.pop_back();
        result.message.assign(text.begin(), text.end());
        run.results.push_back(std::move(result));
    }
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(directory);
    // An output file that was not written gives no lines, so a failed start shows up here as too
    // few answers.
    if (run.results.size() != sources.size()) {
        run.error = "D3DAssemble under Wine answered " + std::to_string(run.results.size()) + " of " +
                    std::to_string(sources.size()) + " shaders (exit status " + std::to_string(status) + ")";
        return run;
    }
    run.ok = true;
    return run;
}

}  // namespace d3d9asm::testing

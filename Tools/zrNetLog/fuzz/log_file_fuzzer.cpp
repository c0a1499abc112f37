// libFuzzer target over the log-file reader: any text must read without
// crashing, and what it yields must survive a round trip: written again with
// writeLogEntry, the records read back unchanged.
#include "capture/log_file.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Entry {
    std::vector<uint8_t> payload;
    uint32_t timeStamp = 0;
    int direction = 0;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> readEntries(std::FILE* file) {
    std::rewind(file);
    std::vector<Entry> entries;
    Entry entry;
    while (getChunk(file, entry.payload, entry.timeStamp, entry.direction)) entries.push_back(entry);
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialiseFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* text = std::tmpfile();
    std::fwrite(data, 1, size, text);
    const std::vector<Entry> entries = readEntries(text);
    std::fclose(text);

    std::FILE* rewritten = std::tmpfile();
    for (const Entry& entry : entries) writeLogEntry(rewritten, entry.direction, entry.timeStamp, entry.payload);
    if (readEntries(rewritten) != entries) fuzzFinding("the entries read did not survive writing and reading again");
    std::fclose(rewritten);
    return 0;
}

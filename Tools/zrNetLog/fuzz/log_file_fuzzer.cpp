// libFuzzer target over the log-file reader: any text must read without
// crashing; getChunk and LogFileReader must read the same entries and stop at
// the same place, the reader on a line of the file with a problem in words;
// and what they yield must survive a round trip: written again with
// writeLogEntry, the records read back unchanged and nothing is malformed.
#include "capture/log_file.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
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

// The entries as LogFileReader reads them, with the line it stopped on (0 when
// it read to the end).
std::vector<Entry> readEntriesWithReader(std::FILE* file, long& malformedLine) {
    std::rewind(file);
    LogFileReader reader(file);
    std::vector<Entry> entries;
    Entry entry;
    while (reader.next(entry.payload, entry.timeStamp, entry.direction)) entries.push_back(entry);
    if (reader.malformed() && reader.problem().empty()) fuzzFinding("a malformed file without a problem in words");
    malformedLine = reader.malformedLine();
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
    long malformedLine = 0;
    if (readEntriesWithReader(text, malformedLine) != entries) fuzzFinding("getChunk and LogFileReader read apart");
    std::fclose(text);
    const long lines = long(std::count(data, data + size, uint8_t('\n'))) + 1;
    if (malformedLine > lines) fuzzFinding("the malformed line lies beyond the file");

    std::FILE* rewritten = std::tmpfile();
    for (const Entry& entry : entries) writeLogEntry(rewritten, entry.direction, entry.timeStamp, entry.payload);
    if (readEntries(rewritten) != entries) fuzzFinding("the entries read did not survive writing and reading again");
    long rewrittenMalformedLine = 0;
    readEntriesWithReader(rewritten, rewrittenMalformedLine);
    if (rewrittenMalformedLine != 0) fuzzFinding("a log as the writer writes it reads as malformed");
    std::fclose(rewritten);
    return 0;
}

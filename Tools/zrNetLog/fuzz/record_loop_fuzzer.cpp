// libFuzzer target over the capture's record loop, reading the input as the
// byte stream of the capture pipe. Any stream must end without crashing, and
// each log file must read back as exactly the records delivered for its
// protocol.
#include "capture/log_file.h"
#include "capture/record_loop.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialiseFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::size_t offset = 0;
    // Tells a clean end from a broken one: with no bytes left the stream has ended, but with 3
    // left and 4 asked for the read fails and copies nothing. Comparing with size - offset cannot
    // wrap, as offset never passes size.
    const ReadExactly read = [&](void* buffer, std::size_t byteCount) {
        if (offset == size) return ReadResult::Ended;
        if (size - offset < byteCount) return ReadResult::Failed;
        std::memcpy(buffer, data + offset, byteCount);
        offset += byteCount;
        return ReadResult::Complete;
    };
    CaptureLogs logs;
    for (std::FILE*& file : logs.files) file = std::tmpfile();
    std::vector<LogRecord> delivered[kProtocolCount];
    runRecordLoop(read, logs, [&](LogRecord record) {
        // Must come before the index is used below; fuzzFinding does not return.
        if (record.protocolIndex < 0 || record.protocolIndex >= kProtocolCount) fuzzFinding("protocol index out of range");
        delivered[record.protocolIndex].push_back(std::move(record));
    });

    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        // The loop left the file positioned after its last write, and C requires repositioning
        // before a stream just written is read.
        std::rewind(logs.files[protocolIndex]);
        LogRecord read;
        std::size_t count = 0;
        while (getChunk(logs.files[protocolIndex], read.payload, read.timeStamp, read.direction)) {
            const std::vector<LogRecord>& records = delivered[protocolIndex];
            // Checked before indexing, so a surplus entry is reported and not read past the end of
            // the vector.
            if (count >= records.size()) fuzzFinding("the log holds more entries than records were delivered");
            const LogRecord& record = records[count++];
            if (read.payload != record.payload || read.timeStamp != record.timeStamp ||
                read.direction != record.direction)
                fuzzFinding("a log entry differs from the record delivered");
        }
        // Surplus entries were caught above, so a difference here means the log ended early or
        // getChunk stopped at an entry it could not read.
        if (count != delivered[protocolIndex].size()) fuzzFinding("a delivered record is missing from its log");
        std::fclose(logs.files[protocolIndex]);
    }
    return 0;
}

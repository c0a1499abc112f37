// zrNetLogFuzzSeeds: writes the seed inputs of one of the viewer's fuzz
// targets, made by our own sample-traffic generator, and turns an input of a
// decoder's target back into a log file that zrNetLogDump and the window read.
//   zrNetLogFuzzSeeds KIND DIRECTORY
//   zrNetLogFuzzSeeds --to-log gatekeeper|auth|game|creatable INPUT LOGFILE
// KIND: log_file, record_loop, gatekeeper, auth, game or creatable.

#include "capture/log_file.h"
#include "capture/net_log_header.h"
#include "testing/fuzz_records.h"
#include "testing/hostile_messages.h"
#include "testing/creatable_builder.h"
#include "testing/sample_traffic.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSeedCount = 30;

// Returns true only if every byte was taken and the close succeeded too, since buffered bytes may
// fail to reach the disk only then. fclose stands first in the last condition, so that a short
// write closes the file as well.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// A few exchanges of every protocol, interleaved as the client sends them,
// each record behind its 24-byte pipe header; some carry an unsupported
// protocol number.
std::vector<uint8_t> pipeStream(uint32_t seed) {
    std::vector<uint8_t> stream;
    // The protocol number is a parameter of its own, so that a record can go out under a number
    // that no protocol index maps to; the record's own index is not read here.
    const auto append = [&stream](uint32_t protocol, const LogRecord& record) {
        NetLogHeader header;
        header.protocol = protocol;
        header.direction = uint32_t(record.direction);
        header.timeStamp = record.timeStamp;
        header.payloadBytes = record.payload.size();
        uint8_t bytes[NetLogHeader::kSize];
        header.serialize(bytes);
        stream.insert(stream.end(), bytes, bytes + sizeof bytes);
        stream.insert(stream.end(), record.payload.begin(), record.payload.end());
    };
    // Records go in by rising protocol index, all of one protocol before the first of the next.
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
        for (const LogRecord& record : sampleRecords(protocolIndex, 2, seed))
            append(pipeProtocolOf(protocolIndex), record);
    // Seeds 5, 10, 15, 20, 25 and 30 end with a three-byte record under protocol number 3, stamped
    // with the highest time a uint32_t holds.
    if (seed % 5 == 0) append(3, LogRecord{0, 1, 0xFFFFFFFFu, {1, 2, 3}});
    return stream;
}

// Goes through a temporary file because the log writers take a FILE, then reads the whole text
// back into memory.
std::vector<uint8_t> logText(int protocolIndex, uint32_t seed) {
    std::FILE* file = std::tmpfile();
    writeSampleLog(file, protocolIndex, 1500, seed);
    // Every fifth seed adds an entry without payload at the highest time stamp, two edge cases in
    // one.
    if (seed % 5 == 0) writeLogEntry(file, 1, 0xFFFFFFFFu, std::vector<uint8_t>{});
    // The position after the last write is the length of the text, so this must come before the
    // rewind.
    std::vector<uint8_t> text(std::size_t(std::ftell(file)));
    std::rewind(file);
    // Shrinks the text to what was really read, should that be less than the length.
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

// The objects of the sample Game traffic's propagated buffers, after the
// message id, type and buffer length.
std::vector<std::vector<uint8_t>> sampleObjects() {
    std::vector<std::vector<uint8_t>> objects;
    // Kept are payloads whose first two bytes, low byte first, make message id 2. The header is 2
    // bytes of id, 4 of type and 4 of length, so a payload of 30 bytes gives an object of 20; one
    // of exactly 10 holds no object and is left out.
    for (uint32_t seed = 1; seed <= kSeedCount; ++seed)
        for (const LogRecord& record : sampleRecords(kGame, 2, seed))
            if (record.payload.size() > 10 && record.payload[0] == 2 && record.payload[1] == 0)
                objects.emplace_back(record.payload.begin() + 10, record.payload.end());
    return objects;
}

// Small forms of the costly messages, so that mutation starts near them.
std::vector<std::vector<uint8_t>> hostilePayloads(int protocolIndex) {
    // A protocol index other than Auth's and Game's gets an empty list, so its seeds are samples
    // alone.
    if (protocolIndex == kAuth) return {longNodeListPayload(40)};
    if (protocolIndex != kGame) return {};
    // The creatable seeds use this list too and cut 10 bytes off the front of each payload, so a
    // payload added here must have at least that many.
    return {nestedGameMessagesPayload(4, 256), inflatingSdlStatePayload(4096), denseRelevanceRegionsPayload(8)};
}

using SeedWriter = std::function<bool(const std::string& directory)>;

// Returns a writer for later use: the index is captured by value because the function object
// outlives this call.
SeedWriter recordSeeds(int protocolIndex) {
    return [protocolIndex](const std::string& directory) {
        // The &= below calls writeFile even after a failure, so one file that cannot be written
        // does not keep the others from being tried, yet the result is still false.
        bool written = true;
        // The count handed to sampleRecords cycles with the seed: seeds 1, 2 and 3 ask for 2, 3
        // and 1, and seed 4 for 2 again.
        for (uint32_t seed = 1; seed <= kSeedCount; ++seed)
            written &= writeFile(directory + "/sample_" + std::to_string(seed),
                                 joinFuzzRecords(sampleRecords(protocolIndex, 1 + seed % 3, seed)));
        int index = 0;
        // The list is a temporary that lives as long as the loop, so its payloads can be moved out
        // instead of copied.
        for (std::vector<uint8_t>& payload : hostilePayloads(protocolIndex))
            written &= writeFile(directory + "/hostile_" + std::to_string(index++),
                                 joinFuzzRecords({LogRecord{protocolIndex, 1, 0, std::move(payload)}}));
        return written;
    };
}

// The name is what main compares with the KIND argument. The writer gets a directory that must
// exist already, as opening a file does not create one; it returns false if a file could not be
// written.
struct SeedKind {
    const char* name;
    SeedWriter write;
};

const std::vector<SeedKind>& seedKinds() {
    // Built on the first call and kept until the program ends, so the reference returned stays
    // valid.
    static const std::vector<SeedKind> kinds = {
        {"log_file",
         [](const std::string& directory) {
             bool written = true;
             // Ten seeds per protocol, the seed at the end of the file name; seeds 5 and 10 get
             // the empty entry that logText adds.
             for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
                 for (uint32_t seed = 1; seed <= 10; ++seed)
                     written &= writeFile(directory + "/" + logFileNameOf(protocolIndex) + "_" + std::to_string(seed),
                                          logText(protocolIndex, seed));
             return written;
         }},
        {"record_loop",
         [](const std::string& directory) {
             bool written = true;
             for (uint32_t seed = 1; seed <= kSeedCount; ++seed)
                 written &= writeFile(directory + "/stream_" + std::to_string(seed), pipeStream(seed));
             return written;
         }},
        {"gatekeeper", recordSeeds(kGateKeeper)},
        {"auth", recordSeeds(kAuth)},
        {"game", recordSeeds(kGame)},
        {"creatable",
         [](const std::string& directory) {
             bool written = true;
             // One counter runs through both loops, so the hostile objects continue the numbering
             // of the samples instead of overwriting them: after 90 samples, object_0 to
             // object_89, they start at object_90.
             int index = 0;
             for (const std::vector<uint8_t>& object : sampleObjects())
                 written &= writeFile(directory + "/object_" + std::to_string(index++), object);
             for (const std::vector<uint8_t>& payload : hostilePayloads(kGame))
                 written &= writeFile(directory + "/object_" + std::to_string(index++),
                                      std::vector<uint8_t>(payload.begin() + 10, payload.end()));
             return written;
         }},
    };
    return kinds;
}

// Gives nullopt if the file cannot be opened or a read fails. An empty file is no failure: it
// gives an empty vector.
std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart below
    // and has to be asked before the file is closed.
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

// The records an input of a decoder's target stands for; an input of the
// creatable target is one object, carried by a propagated buffer.
std::optional<std::vector<LogRecord>> recordsOfInput(const std::string& kind, const std::vector<uint8_t>& input) {
    if (kind == "creatable") {
        // An input of fewer than two bytes gets its header here, with type 0 and its own length:
        // one byte becomes a payload of 2 + 4 + 4 + 1 = 11 bytes, and an empty input one of 10.
        std::vector<uint8_t> payload = input.size() >= 2 ? propagatedBufferPayload(input)
                                                          : PayloadBuilder().u16(2).u32(0).u32(uint32_t(input.size()))
                                                                .bytes(input).take();
        return std::vector<LogRecord>{{kGame, 1, 10000, std::move(payload)}};
    }
    // The position of a name is its protocol index, so the order must follow the indices, and
    // there must be at least kProtocolCount names.
    const char* const kinds[] = {"gatekeeper", "auth", "game"};
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
        if (kind == kinds[protocolIndex]) return splitFuzzRecords(input.data(), input.size(), protocolIndex);
    // An unknown kind, as opposed to an input that merely holds no records.
    return std::nullopt;
}

// Returns main's exit status, 0 or 1, or -1 for an unknown kind, on which main prints the usage.
int writeInputAsLog(const std::string& kind, const std::string& inputPath, const std::string& logPath) {
    const std::optional<std::vector<uint8_t>> input = readFile(inputPath);
    if (!input) {
        std::fprintf(stderr, "zrNetLogFuzzSeeds: cannot read %s\n", inputPath.c_str());
        return 1;
    }
    const std::optional<std::vector<LogRecord>> records = recordsOfInput(kind, *input);
    // Decided before the log is opened for writing, so that a mistyped kind does not empty an
    // existing file.
    if (!records) return -1;
    std::FILE* log = std::fopen(logPath.c_str(), "wb");
    if (log == nullptr) {
        std::fprintf(stderr, "zrNetLogFuzzSeeds: cannot write %s\n", logPath.c_str());
        return 1;
    }
    for (const LogRecord& record : *records) writeLogEntry(log, record.direction, record.timeStamp, record.payload);
    return std::fclose(log) == 0 ? 0 : 1;
}

constexpr const char* kUsage =
    "usage: zrNetLogFuzzSeeds log_file|record_loop|gatekeeper|auth|game|creatable DIRECTORY\n"
    "       zrNetLogFuzzSeeds --to-log gatekeeper|auth|game|creatable INPUT LOGFILE\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--to-log") == 0) {
        const int status = writeInputAsLog(argv[2], argv[3], argv[4]);
        // On -1 control falls through to the usage: argc is 5, so the block for seeds is skipped.
        if (status >= 0) return status;
    }
    if (argc == 3)
        for (const SeedKind& kind : seedKinds())
            if (std::strcmp(argv[1], kind.name) == 0) {
                // Exit status 0 means that every seed was written, 1 that a file failed, and 2, at
                // the end, that the arguments were not understood.
                if (kind.write(argv[2])) return 0;
                std::fprintf(stderr, "zrNetLogFuzzSeeds: cannot write the seeds into %s\n", argv[2]);
                return 1;
            }
    std::fputs(kUsage, stderr);
    return 2;
}

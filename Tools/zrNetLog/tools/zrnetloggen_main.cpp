// zrNetLogGen: writes sample log files of our own traffic generator.
//   zrNetLogGen DIRECTORY [MEGABYTES] [SEED]
//   zrNetLogGen --hostile DIRECTORY
// Writes GateKeeper.log, Auth.log and Game.log (each protocol that has sample
// traffic) of at least MEGABYTES of log text each (default 1). With
// --hostile it writes instead small logs of messages that cost far more than
// their size, each followed by a ping (see hostileLogs below); they show what
// the message budget does.

#include "capture/log_file.h"
#include "capture/net_log_header.h"
#include "testing/hostile_messages.h"
#include "testing/payload_builder.h"
#include "testing/sample_traffic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct HostileLog {
    const char* fileName;   // decoded with --protocol game, or auth for the Auth one
    int protocolIndex;
    std::vector<uint8_t> (*payload)();
};

const HostileLog kHostileLogs[] = {
    // 63 game messages nested in one another, each in a record of 64 MiB.
    {"nested-game-messages.log", kGame, [] { return nestedGameMessagesPayload(63, 64u << 20); }},
    // An SDL state whose blob inflates to 64 MiB: within the budget.
    {"sdl-blob-64mib.log", kGame, [] { return inflatingSdlStatePayload(64u << 20); }},
    // A bit vector of 256 KiB of set bits: two million nodes.
    {"relevance-regions.log", kGame, [] { return denseRelevanceRegionsPayload(65536); }},
    // A notify message of 400,000 events that its inflation's zeros make.
    {"notify-events.log", kGame, [] { return notifyEventFloodPayload(400000); }},
    {"null-receivers.log", kGame, [] { return nullReceiverFloodPayload(60000000); }},
    // A list of 1.2 million node ids.
    {"node-list.log", kAuth, [] { return longNodeListPayload(1200000); }},
};

int writeHostileLogs(const std::string& directory) {
    for (const HostileLog& hostile : kHostileLogs) {
        const std::string path = directory + "/" + hostile.fileName;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
        writeLogEntry(file, 1, 10000, hostile.payload());
        const std::vector<uint8_t> next = hostile.protocolIndex == kGame ? PayloadBuilder().u16(0).u32(250).take()
                                                                         : PayloadBuilder().u16(3).u32(77).take();
        writeLogEntry(file, 1, 20000, next);
        const long bytes = std::ftell(file);
        std::fclose(file);
        std::printf("%s: %ld bytes\n", path.c_str(), bytes);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hostile") == 0) return writeHostileLogs(argv[2]);
    if (argc < 2 || argc > 4 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: zrNetLogGen DIRECTORY [MEGABYTES] [SEED]\n       zrNetLogGen --hostile DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 1.0;
    const uint32_t seed = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 1;
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        if (sampleExchangeFor(protocolIndex) == nullptr) continue;
        const std::string path = directory + "/" + logFileNameOf(protocolIndex);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
        const std::size_t messages = writeSampleLog(file, protocolIndex, uint64_t(megabytes * 1e6), seed);
        std::fclose(file);
        std::printf("%s: %zu messages\n", path.c_str(), messages);
    }
    return 0;
}

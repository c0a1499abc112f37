// zrNetLogGen: writes sample log files of our own traffic generator.
//   zrNetLogGen DIRECTORY [MEGABYTES] [SEED]
// Writes GateKeeper.log, Auth.log and Game.log (each protocol that has sample
// traffic) of at least MEGABYTES of log text each (default 1).

#include "capture/net_log_header.h"
#include "testing/sample_traffic.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: zrNetLogGen DIRECTORY [MEGABYTES] [SEED]\n");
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

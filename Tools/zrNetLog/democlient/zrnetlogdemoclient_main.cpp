// zrNetLogDemoClient: a stand-in for the game client, so that a live capture
// can be watched and tested without the game. Started by the viewer's
// "&Launch!" (with "/LocalData", in its own directory), it connects to the
// capture pipe and replays, as the game would send them, the records of the
// log files in DemoTraffic/ of its working directory: GateKeeper.log, then
// Auth.log, then Game.log. The environment variable ZR_DEMO_DELAY_MS sets the
// pause between records (default 20 ms).

#include "capture/capture_pipe.h"
#include "capture/log_file.h"
#include "capture/net_log_header.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main() {
    const char* delayText = std::getenv("ZR_DEMO_DELAY_MS");
    const auto delay = std::chrono::milliseconds(delayText ? std::atoi(delayText) : 20);

    std::unique_ptr<CaptureClient> client = CaptureClient::connectPatiently("zrNetLogDemoClient");
    if (!client) return 1;

    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        const std::string path = std::string("DemoTraffic/") + logFileNameOf(protocolIndex);
        std::FILE* log = std::fopen(path.c_str(), "rb");
        if (log == nullptr) continue;
        std::vector<uint8_t> payload;
        uint32_t timeStamp = 0;
        int direction = 0;
        while (getChunk(log, payload, timeStamp, direction)) {
            if (!client->writeRecord(protocolIndex, direction, timeStamp, payload)) {
                std::fprintf(stderr, "zrNetLogDemoClient: the viewer stopped reading\n");
                std::fclose(log);
                return 1;
            }
            std::this_thread::sleep_for(delay);
        }
        std::fclose(log);
    }
    return 0;
}

// zrNetLogFloodClient: a stand-in for the game client that sends as fast as it
// can, for the flood tests and benchmarks. Started by the viewer's "&Launch!"
// like the game, it connects to the capture pipe and sends ZR_FLOOD_RECORDS
// (default 1,000,000) small records: GateKeeper ping requests of 14 bytes
// whose Trans ID counts from 0, time stamps 1 ms apart. It then closes its end.

#include "capture/capture_pipe.h"
#include "capture/net_log_header.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void putUInt32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

int main() {
    const char* countText = std::getenv("ZR_FLOOD_RECORDS");
    const uint32_t records = countText ? uint32_t(std::strtoul(countText, nullptr, 10)) : 1000000u;
    std::unique_ptr<CaptureClient> client = CaptureClient::connectPatiently("zrNetLogFloodClient");
    if (!client) return 1;

    // Records go out in batches of a few hundred kilobytes, as a busy client's
    // writes pile up in the pipe.
    std::vector<uint8_t> batch;
    for (uint32_t i = 0; i < records; ++i) {
        NetLogHeader header;
        header.protocol = pipeProtocolOf(kGateKeeper);
        header.timeStamp = i * 10000u;
        header.payloadBytes = 14;
        uint8_t headerBytes[NetLogHeader::kSize];
        header.serialize(headerBytes);
        batch.insert(batch.end(), headerBytes, headerBytes + sizeof headerBytes);
        batch.push_back(0);   // Cli2GateKeeper_PingRequest
        batch.push_back(0);
        putUInt32(batch, 5);  // Ping Time
        putUInt32(batch, i);  // Trans ID
        putUInt32(batch, 0);  // no payload
        if (batch.size() >= (1u << 18) || i + 1 == records) {
            if (!client->write(batch.data(), batch.size())) {
                std::fprintf(stderr, "zrNetLogFloodClient: the viewer stopped reading\n");
                return 1;
            }
            batch.clear();
        }
    }
    return 0;
}

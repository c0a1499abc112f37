#include "capture/capture_pipe.h"

#include "diagnostics/debug_channel.h"
#include "capture/net_log_header.h"

#include <chrono>
#include <cstdio>
#include <thread>

void reportCaptureError(const std::string& message, const std::string& systemText) {
    debugChannel("[" + message + "]\n" + systemText + "\n");
}

bool CaptureClient::writeRecord(int protocolIndex, int direction, uint32_t timeStamp,
                                std::span<const uint8_t> payload) {
    NetLogHeader header;
    header.protocol = pipeProtocolOf(protocolIndex);
    header.direction = uint32_t(direction);
    header.timeStamp = timeStamp;
    header.payloadBytes = payload.size();
    uint8_t headerBytes[NetLogHeader::kSize];
    header.serialize(headerBytes);
    return write(headerBytes, sizeof headerBytes) && (payload.empty() || write(payload.data(), payload.size()));
}

std::unique_ptr<CaptureClient> CaptureClient::connectPatiently(const char* programName) {
    std::string error;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (auto client = connect(error)) return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "%s: cannot connect to %s: %s\n", programName, capturePipeLocation().c_str(), error.c_str());
    return nullptr;
}

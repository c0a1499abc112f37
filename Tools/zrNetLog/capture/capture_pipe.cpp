#include "capture/capture_pipe.h"

#include "capture/debug_channel.h"
#include "capture/net_log_header.h"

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

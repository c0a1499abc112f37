#include "capture/net_log_header.h"

namespace {

uint32_t loadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void storeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct ProtocolRow { uint32_t pipeProtocol; const char* logFileName; };
constexpr ProtocolRow kProtocols[kProtocolCount] = {
    {2, "GateKeeper.log"},
    {4, "Auth.log"},
    {5, "Game.log"},
};

}  // namespace

NetLogHeader NetLogHeader::parse(const uint8_t (&bytes)[kSize]) {
    NetLogHeader header;
    header.protocol = loadU32(bytes + 0);
    header.direction = loadU32(bytes + 4);
    header.timeStamp = loadU32(bytes + 8);
    header.payloadBytes = uint64_t(loadU32(bytes + 16)) | uint64_t(loadU32(bytes + 20)) << 32;
    return header;
}

void NetLogHeader::serialize(uint8_t (&bytes)[kSize]) const {
    storeU32(bytes + 0, protocol);
    storeU32(bytes + 4, direction);
    storeU32(bytes + 8, timeStamp);
    storeU32(bytes + 12, 0);
    storeU32(bytes + 16, uint32_t(payloadBytes));
    storeU32(bytes + 20, uint32_t(payloadBytes >> 32));
}

std::optional<int> protocolIndexOf(uint32_t pipeProtocol) {
    for (int index = 0; index < kProtocolCount; ++index)
        if (kProtocols[index].pipeProtocol == pipeProtocol) return index;
    return std::nullopt;
}

uint32_t pipeProtocolOf(int protocolIndex) { return kProtocols[protocolIndex].pipeProtocol; }

const char* logFileNameOf(int protocolIndex) { return kProtocols[protocolIndex].logFileName; }

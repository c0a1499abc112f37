#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The 24 bytes that precede every payload on the capture pipe, little-endian.
struct NetLogHeader {
    static constexpr std::size_t kSize = 24;

    uint32_t protocol = 0;    // 2 GateKeeper, 4 Auth, 5 Game
    uint32_t direction = 0;   // 0 client to server, anything else server to client
    uint32_t timeStamp = 0;   // 100 ns units, wraps every 429.4967296 s
    uint64_t payloadBytes = 0;

    static NetLogHeader parse(const uint8_t (&bytes)[kSize]);
    void serialize(uint8_t (&bytes)[kSize]) const;
};

enum ProtocolIndex : int { kGateKeeper = 0, kAuth = 1, kGame = 2 };
constexpr int kProtocolCount = 3;
constexpr int kDirectionCount = 2;

// Where the queue of a protocol index and direction (0, or anything else for
// server to client) stands among kProtocolCount * kDirectionCount: protocol by
// protocol, client to server first.
constexpr std::size_t queueIndexOf(int protocolIndex, int direction) {
    return std::size_t(protocolIndex * kDirectionCount + (direction == 0 ? 0 : 1));
}

// Maps a pipe protocol number to its protocol index; nothing for an
// unsupported protocol.
std::optional<int> protocolIndexOf(uint32_t pipeProtocol);
uint32_t pipeProtocolOf(int protocolIndex);

// The log file name of a protocol index: "GateKeeper.log", "Auth.log", "Game.log".
const char* logFileNameOf(int protocolIndex);

// One captured message as the viewer holds it.
struct LogRecord {
    int protocolIndex = 0;
    int direction = 0;        // 0 client to server, 1 server to client
    uint32_t timeStamp = 0;
    std::vector<uint8_t> payload;
};

#pragma once

// A capture whose pairing of requests and replies the tests know by heart,
// for the window's tests and zrNetLogDump's alike.

#include "capture/log_file.h"
#include "testing/payload_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <vector>

// One entry of a log written by hand.
struct StampedEntry {
    int direction;
    uint32_t stamp;
    std::vector<uint8_t> payload;
};

inline void writeStampedLog(const QString& path, const std::vector<StampedEntry>& entries) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    for (const StampedEntry& entry : entries) writeLogEntry(file, entry.direction, entry.stamp, entry.payload);
    std::fclose(file);
}

inline std::vector<uint8_t> gateKeeperPingPayload(uint32_t pingTime, uint32_t transId) {
    return PayloadBuilder().u16(0).u32(pingTime).u32(transId).u32(0);
}
inline std::vector<uint8_t> authPingPayload(uint32_t transId) { return PayloadBuilder().u16(0).u32(5).u32(transId).u32(0); }
inline std::vector<uint8_t> addressReplyPayload(uint16_t id, uint32_t transId, const char* address) {
    return PayloadBuilder().u16(id).u32(transId).netString(address);
}

// directory/GateKeeper.log: a reply before any request, a request answered
// twice, a Trans ID reused, a request never answered; directory/Auth.log the
// same IDs in between, which pair apart.
inline void writePairingCapture(const QString& directory) {
    writeStampedLog(directory + "/GateKeeper.log", {{0, 10000, gateKeeperPingPayload(1, 7)},
                                                    {1, 20000, addressReplyPayload(2, 9, "a")},
                                                    {0, 30000, PayloadBuilder().u16(2).u32(5)},
                                                    {1, 50000, gateKeeperPingPayload(1, 7)},
                                                    {1, 80000, addressReplyPayload(2, 5, "b")},
                                                    {1, 120000, addressReplyPayload(2, 5, "c")},
                                                    {0, 150000, PayloadBuilder().u16(1).u32(5).u8(0)},
                                                    {1, 200000, addressReplyPayload(1, 5, "d")},
                                                    {0, 300000, gateKeeperPingPayload(2, 8)}});
    writeStampedLog(directory + "/Auth.log", {{0, 100000, authPingPayload(5)}, {1, 110000, authPingPayload(5)}});
}

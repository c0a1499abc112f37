#include "testing/sample_traffic.h"

#include "capture/log_file.h"
#include "testing/payload_builder.h"

#include <string>

namespace {

std::string randomHost(std::mt19937& random) {
    std::uniform_int_distribution<int> octet(1, 254);
    return "10." + std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." +
           std::to_string(octet(random));
}

// Advances a capture clock by 1 to 20 ms per message, in 100 ns units.
uint32_t nextStamp(uint32_t stamp, std::mt19937& random) {
    return stamp + std::uniform_int_distribution<uint32_t>(10000, 200000)(random);
}

}  // namespace

std::vector<SampleMessage> sampleGateKeeperExchange(std::mt19937& random) {
    const uint32_t transId = random();
    switch (random() % 3) {
    case 0: {
        const uint32_t pingTime = random() % 100000;
        const uint32_t payloadBytes = random() % 4 == 0 ? random() % 64 : 0;
        PayloadBuilder request;
        request.u16(0).u32(pingTime).u32(transId).u32(payloadBytes);
        for (uint32_t i = 0; i < payloadBytes; ++i) request.u8(uint8_t(random()));
        PayloadBuilder reply;
        reply.u16(0).u32(pingTime).u32(transId).u32(0);
        return {{0, request.take()}, {1, reply.take()}};
    }
    case 1:
        return {{0, PayloadBuilder().u16(1).u32(transId).u8(uint8_t(random() % 2)).take()},
                {1, PayloadBuilder().u16(1).u32(transId).netString(randomHost(random)).take()}};
    default:
        return {{0, PayloadBuilder().u16(2).u32(transId).take()},
                {1, PayloadBuilder().u16(2).u32(transId).netString(randomHost(random)).take()}};
    }
}

SampleExchange sampleExchangeFor(int protocolIndex) {
    static constexpr SampleExchange kExchanges[] = {sampleGateKeeperExchange, sampleAuthExchange, sampleGameExchange};
    if (protocolIndex < 0 || protocolIndex >= int(std::size(kExchanges))) return nullptr;
    return kExchanges[protocolIndex];
}

std::size_t writeSampleLog(std::FILE* file, int protocolIndex, uint64_t minimumBytes, uint32_t seed) {
    const SampleExchange exchange = sampleExchangeFor(protocolIndex);
    if (exchange == nullptr) return 0;
    std::mt19937 random(seed);
    uint32_t stamp = 0;
    std::size_t messages = 0;
    while (uint64_t(std::ftell(file)) < minimumBytes) {
        for (const SampleMessage& message : exchange(random)) {
            stamp = nextStamp(stamp, random);
            writeLogEntry(file, message.direction, stamp, message.payload);
            ++messages;
        }
    }
    return messages;
}

std::vector<LogRecord> sampleRecords(int protocolIndex, std::size_t exchanges, uint32_t seed) {
    std::vector<LogRecord> records;
    const SampleExchange exchange = sampleExchangeFor(protocolIndex);
    if (exchange == nullptr) return records;
    std::mt19937 random(seed);
    uint32_t stamp = 0;
    for (std::size_t i = 0; i < exchanges; ++i) {
        for (SampleMessage& message : exchange(random)) {
            stamp = nextStamp(stamp, random);
            records.push_back({protocolIndex, message.direction, stamp, std::move(message.payload)});
        }
    }
    return records;
}

#pragma once

#include "capture/net_log_header.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

// Sample traffic of our own making, for the stand-in client, the benchmarks
// and the tests: plausible message exchanges of each protocol.
struct SampleMessage {
    int direction;   // 0 client to server, 1 server to client
    std::vector<uint8_t> payload;
};

using SampleExchange = std::vector<SampleMessage> (*)(std::mt19937& random);

// One exchange of a protocol (a request and its reply, and the like).
std::vector<SampleMessage> sampleGateKeeperExchange(std::mt19937& random);
std::vector<SampleMessage> sampleAuthExchange(std::mt19937& random);
std::vector<SampleMessage> sampleGameExchange(std::mt19937& random);

// The exchange maker of a protocol index; nullptr while there is none.
SampleExchange sampleExchangeFor(int protocolIndex);

// Writes exchanges of a protocol as a log file until it holds at least
// minimumBytes of log text; time stamps advance by a few milliseconds per
// message. Returns the number of messages written.
std::size_t writeSampleLog(std::FILE* file, int protocolIndex, uint64_t minimumBytes, uint32_t seed);

// The same exchanges as records, for a stand-in client.
std::vector<LogRecord> sampleRecords(int protocolIndex, std::size_t exchanges, uint32_t seed);

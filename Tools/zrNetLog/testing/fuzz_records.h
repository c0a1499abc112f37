#pragma once

// How the fuzz targets over the decoders frame several records in one input,
// shared by the targets and the tool that writes their seeds: a flags byte
// (bit 0 the direction), a uint16 payload length, the payload; again and
// again. A record cut short by the end of the input keeps what it has.

#include "capture/net_log_header.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<LogRecord> splitFuzzRecords(const uint8_t* data, std::size_t size, int protocolIndex) {
    std::vector<LogRecord> records;
    std::size_t offset = 0;
    uint32_t timeStamp = 0;
    while (offset < size) {
        LogRecord record;
        record.protocolIndex = protocolIndex;
        record.direction = data[offset++] & 1;
        record.timeStamp = timeStamp += 10000;
        std::size_t length = 0;
        for (int i = 0; i < 2 && offset < size; ++i) length |= std::size_t(data[offset++]) << (8 * i);
        const std::size_t available = std::min(length, size - offset);
        record.payload.assign(data + offset, data + offset + available);
        offset += available;
        records.push_back(std::move(record));
    }
    return records;
}

// Payloads longer than 65535 bytes are cut to that length.
inline std::vector<uint8_t> joinFuzzRecords(const std::vector<LogRecord>& records) {
    std::vector<uint8_t> bytes;
    for (const LogRecord& record : records) {
        const std::size_t length = std::min<std::size_t>(record.payload.size(), 0xFFFF);
        bytes.push_back(uint8_t(record.direction));
        bytes.push_back(uint8_t(length));
        bytes.push_back(uint8_t(length >> 8));
        bytes.insert(bytes.end(), record.payload.begin(), record.payload.begin() + std::ptrdiff_t(length));
    }
    return bytes;
}

#pragma once

// Wire records of the creatables, built for tests, benchmarks and sample
// traffic on top of PayloadBuilder.

#include "testing/payload_builder.h"

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ObjectIdRecord {
    uint8_t contents = 0;          // bit 0 clone ids, bit 1 load mask
    uint32_t location = 0x00010020;
    uint16_t locationFlags = 0;
    uint8_t loadMask = 0;
    uint16_t classId = 0x001;
    uint32_t number = 1;
    std::string name = "Object";
    uint32_t cloneId = 0;
    uint32_t clonePlayerId = 0;
};

inline PayloadBuilder& appendObjectId(PayloadBuilder& out, const ObjectIdRecord& id) {
    out.u8(id.contents).u32(id.location).u16(id.locationFlags);
    if (id.contents & 2) out.u8(id.loadMask);
    out.u16(id.classId).u32(id.number).safeString(id.name);
    if (id.contents & 1) out.u32(id.cloneId).u32(id.clonePlayerId);
    return out;
}

// A key: presence byte, then the object id when there is one.
inline PayloadBuilder& appendKey(PayloadBuilder& out, const std::optional<ObjectIdRecord>& id) {
    if (!id) return out.u8(0);
    out.u8(1);
    return appendObjectId(out, *id);
}

struct MessageHeaderRecord {
    std::optional<ObjectIdRecord> sender;
    std::vector<std::optional<ObjectIdRecord>> receivers;
    double timeStamp = 0;
    uint32_t broadcastFlags = 0;
};

inline PayloadBuilder& appendMessageHeader(PayloadBuilder& out, const MessageHeaderRecord& header) {
    appendKey(out, header.sender);
    out.u32(uint32_t(header.receivers.size()));
    for (const auto& receiver : header.receivers) appendKey(out, receiver);
    return out.f64(header.timeStamp).u32(header.broadcastFlags);
}

// The header of a message with no sender, no receivers, time 0 and no flags:
// 1 + 4 + 8 + 4 bytes.
inline PayloadBuilder& appendEmptyMessageHeader(PayloadBuilder& out) {
    return appendMessageHeader(out, MessageHeaderRecord{});
}

// A safe string whose length word has its top bits clear, so that an extra
// word follows it, and whose bytes are inverted (as the client writes them).
inline PayloadBuilder& appendInvertedSafeString(PayloadBuilder& out, const std::string& text) {
    out.u16(uint16_t(text.size())).u16(0);
    for (char c : text) out.u8(uint8_t(~uint8_t(c)));
    return out;
}

// A wide safe string of ASCII text: length word, UTF-16LE units, terminator.
inline PayloadBuilder& appendWideSafeString(PayloadBuilder& out, const std::string& text) {
    out.u16(uint16_t(0xF000 | text.size()));
    for (char c : text) out.u16(uint8_t(c));
    return out.u16(0);
}

// A counted string: uint16 byte count and the bytes.
inline PayloadBuilder& appendCountedString(PayloadBuilder& out, const std::string& text) {
    out.u16(uint16_t(text.size()));
    for (char c : text) out.u8(uint8_t(c));
    return out;
}

// A compressed stream record whose full length is declared apart from the
// content (at least 2 bytes): the class id's two bytes kept, the rest deflated
// with zlib. Inflation fills the declared length with the content, then zeros.
inline PayloadBuilder& appendCompressedRecord(PayloadBuilder& out, const std::vector<uint8_t>& content,
                                              uint32_t fullLength) {
    uLongf deflatedBytes = compressBound(uLong(content.size() - 2));
    std::vector<uint8_t> stored(2 + deflatedBytes);
    stored[0] = content[0];
    stored[1] = content[1];
    compress(stored.data() + 2, &deflatedBytes, content.data() + 2, uLong(content.size() - 2));
    stored.resize(2 + deflatedBytes);
    return out.u32(fullLength).u8(2).u32(uint32_t(stored.size())).bytes(stored);
}

// A stream record holding the content (a creatable): stored as it is, or
// compressed as the client compresses it.
inline PayloadBuilder& appendStreamRecord(PayloadBuilder& out, const std::vector<uint8_t>& content, bool compressed) {
    if (!compressed || content.size() < 2)
        return out.u32(uint32_t(content.size())).u8(0).u32(uint32_t(content.size())).bytes(content);
    return appendCompressedRecord(out, content, uint32_t(content.size()));
}

// A Game message carrying the object (its class id first) in a propagated
// buffer whose type is the object's class id.
inline std::vector<uint8_t> propagatedBufferPayload(const std::vector<uint8_t>& object) {
    const uint16_t classId = uint16_t(object[0] | object[1] << 8);
    return PayloadBuilder().u16(2).u32(classId).u32(uint32_t(object.size())).bytes(object).take();
}

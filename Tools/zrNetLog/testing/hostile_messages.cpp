/*
 * Each game-message builder writes an object by hand, wraps it in a compressed record that may
 * declare more bytes than it holds, and puts that in a propagated buffer. The SDL state compresses
 * just its blob, and the node list goes out plain, as an Auth message of its own.
 */
#include "testing/hostile_messages.h"

#include "testing/creatable_builder.h"

namespace {

constexpr uint16_t kGameMessageClass = 0x26B;
constexpr uint16_t kSdlStateClass = 0x2CD;
constexpr uint16_t kRelevanceRegionsClass = 0x3AC;
constexpr uint16_t kNotifyClass = 0x2ED;

// A game message (net message header without flags) around a compressed
// record of the content, without delivery time.
std::vector<uint8_t> gameMessageObject(const std::vector<uint8_t>& content, uint32_t fullLength) {
    // fullLength is the size the record declares for its inflated content, so callers can pass
    // more than content.size() and leave the rest to inflation.
    PayloadBuilder out;
    out.u16(kGameMessageClass).u32(0);
    appendCompressedRecord(out, content, fullLength);
    return out.u8(0).take();
}

}  // namespace

std::vector<uint8_t> nestedGameMessagesPayload(int levels, uint32_t fullLength) {
    std::vector<uint8_t> object = PayloadBuilder().u16(0x8000).take();
    // Works from the inside out: each pass wraps the object of the pass before. With zero levels
    // the null creatable goes out unwrapped.
    for (int level = 0; level < levels; ++level) object = gameMessageObject(object, fullLength);
    return propagatedBufferPayload(object);
}

std::vector<uint8_t> inflatingSdlStatePayload(uint32_t blobBytes) {
    PayloadBuilder out;
    out.u16(kSdlStateClass).u32(0);
    appendObjectId(out, ObjectIdRecord{});
    appendCompressedRecord(out, PayloadBuilder().u16(0).u8(0), blobBytes);
    return propagatedBufferPayload(out.u8(0).u8(0).u8(0).take());
}

std::vector<uint8_t> denseRelevanceRegionsPayload(uint32_t words) {
    PayloadBuilder regions;
    regions.u16(kRelevanceRegionsClass).u32(0).u32(words);
    for (uint32_t i = 0; i < words; ++i) regions.u32(0xFFFFFFFFu);
    // A zero word count: the second bit vector is empty.
    regions.u32(0);
    return propagatedBufferPayload(gameMessageObject(regions.data(), uint32_t(regions.size())));
}

std::vector<uint8_t> notifyEventFloodPayload(uint32_t events) {
    PayloadBuilder notify;
    appendEmptyMessageHeader(notify.u16(kNotifyClass)).u32(0).f32(0).u32(0).u32(events);
    // Four zero bytes of inflation stand for each event: 1000 events declare 4000 bytes beyond the
    // header written here.
    const uint32_t fullLength = uint32_t(notify.size()) + 4 * events;
    return propagatedBufferPayload(gameMessageObject(notify.data(), fullLength));
}

std::vector<uint8_t> nullReceiverFloodPayload(uint32_t receivers) {
    PayloadBuilder header;
    header.u16(kNotifyClass).u8(0).u32(receivers);   // no sender, then the count
    const uint32_t fullLength = uint32_t(header.size()) + receivers + 16;   // and a zero time stamp and flags
    return propagatedBufferPayload(gameMessageObject(header.data(), fullLength));
}

std::vector<uint8_t> longNodeListPayload(uint32_t count) {
    PayloadBuilder out;
    out.u16(31).u32(1).u32(0).u32(count);
    for (uint32_t i = 0; i < count; ++i) out.u32(1000 + i);
    return out.take();
}

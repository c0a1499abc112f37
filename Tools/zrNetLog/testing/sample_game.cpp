// Sample Game traffic: pings, age joins and propagated buffers carrying the
// message classes that the viewer decodes, with plausible values, all inside
// their name tables so that the traffic decodes without a red node.

#include "testing/sample_traffic.h"

#include "testing/creatable_builder.h"

#include <array>
#include <functional>
#include <string>

namespace {

using Random = std::mt19937;

uint32_t below(Random& random, uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound - 1)(random); }
bool chance(Random& random, int percent) { return below(random, 100) < uint32_t(percent); }
float randomReal(Random& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

template <typename T, std::size_t N>
const T& pick(Random& random, const std::array<T, N>& items) {
    return items[below(random, uint32_t(N))];
}

constexpr std::array<const char*, 10> kObjectNames = {
    "LinkInPointDefault", "RgnLinkOut", "Avatar", "Door01", "BookOfAges",  "cSfxWaterfall",
    "Marker %1",          "Journal",    "Bahro-Cave", "ClickToOpen",
};
// Classes of scene objects and modifiers that keys name.
constexpr std::array<uint16_t, 8> kObjectClasses = {0x001, 0x002, 0x02D, 0x07C, 0x0A2, 0x0B4, 0x0AE, 0x0D7};
constexpr std::array<const char*, 5> kPlayerNames = {"Atrus", "Yeesha", "Sirrus", "Achenar", "Zandi"};
constexpr std::array<const char*, 5> kAgeNames = {"Neighborhood", "city", "Personal", "Teledahn", "Gira"};

// A string as the client writes it: usually inverted behind a full length word.
void appendString(PayloadBuilder& out, Random& random, const std::string& text) {
    if (chance(random, 70))
        appendInvertedSafeString(out, text);
    else
        out.safeString(text);
}

ObjectIdRecord randomObjectId(Random& random) {
    ObjectIdRecord id;
    // Most keys name plain objects; clones and load masks are rarer.
    static constexpr std::array<uint8_t, 20> kContents = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3};
    id.contents = pick(random, kContents);
    id.location = 0x00010000 | below(random, 0x60);
    id.locationFlags = uint16_t(chance(random, 20) ? 4 : 0);
    id.loadMask = uint8_t(below(random, 256));
    id.classId = pick(random, kObjectClasses);
    id.number = 1 + below(random, 5000);
    id.name = pick(random, kObjectNames);
    id.cloneId = 1 + below(random, 100);
    id.clonePlayerId = 100000 + below(random, 900000);
    return id;
}

void appendRandomKey(PayloadBuilder& out, Random& random) {
    if (chance(random, 20))
        appendKey(out, std::nullopt);
    else
        appendKey(out, randomObjectId(random));
}

void appendRandomHeader(PayloadBuilder& out, Random& random) {
    MessageHeaderRecord header;
    if (chance(random, 85)) header.sender = randomObjectId(random);
    for (uint32_t i = below(random, 3); i > 0; --i)
        header.receivers.push_back(chance(random, 90) ? std::optional(randomObjectId(random)) : std::nullopt);
    header.timeStamp = chance(random, 30) ? 0.0 : double(randomReal(random, 0.0f, 5000.0f));
    header.broadcastFlags = below(random, 1u << 18) & 0x0003F2C5u;
    appendMessageHeader(out, header);
}

// The fields of one notify event of a type from 1 to 17.
void appendRandomNotifyEvent(PayloadBuilder& out, Random& random) {
    const uint32_t type = 1 + below(random, 17);
    out.u32(type);
    const auto key = [&] { appendRandomKey(out, random); };
    switch (type) {
    case 1: out.u8(uint8_t(below(random, 2))); key(); key(); break;
    case 2:
        key(); key();
        out.u8(1).f32(randomReal(random, -100, 100)).f32(randomReal(random, -100, 100)).f32(randomReal(random, 0, 50));
        break;
    case 3: out.i32(int32_t(below(random, 200)) - 1).u8(uint8_t(below(random, 2))); break;
    case 4: appendString(out, random, "TreeDayCount"); out.u32(below(random, 4)).f32(float(below(random, 30))); key(); break;
    case 5: key(); key(); out.f32(randomReal(random, -1, 1)).u8(uint8_t(below(random, 2))); break;
    case 6: key(); key(); out.u8(uint8_t(below(random, 2))); break;
    case 7: out.u8(1).u8(uint8_t(below(random, 2))); break;
    case 8: out.i32(int32_t(below(random, 8))); break;
    case 9: out.i32(int32_t(below(random, 5))); break;
    case 10: out.u32(below(random, 4)).u32(below(random, 3)); key(); break;
    case 11: key(); key(); break;
    case 13: out.u32(below(random, 100000)).u16(uint16_t(below(random, 65536))); break;
    case 14: key(); out.u32(below(random, 20)).u32(100000 + below(random, 900000)); break;
    case 15: out.u32(below(random, 6)).u32(below(random, 40)); break;
    case 16: key(); break;
    default: break;   // 12 ClickDrag and 17 None carry no fields
    }
}

using ObjectMaker = std::vector<uint8_t> (*)(Random& random);

std::vector<uint8_t> serverReplyObject(Random& random) {
    PayloadBuilder out;
    appendRandomHeader(out.u16(0x26F), random);
    out.i32(int32_t(below(random, 3)) - 1);
    return out.take();
}

std::vector<uint8_t> notifyObject(Random& random) {
    PayloadBuilder out;
    appendRandomHeader(out.u16(0x2ED), random);
    const uint32_t events = 1 + below(random, 3);
    out.u32(below(random, 5)).f32(chance(random, 50) ? 1.0f : 0.0f).u32(below(random, 64)).u32(events);
    for (uint32_t i = 0; i < events; ++i) appendRandomNotifyEvent(out, random);
    return out.take();
}

std::vector<uint8_t> linkEffectsObject(Random& random) {
    PayloadBuilder out;
    appendRandomHeader(out.u16(0x300), random);
    out.u32(below(random, 2)).u8(uint8_t(below(random, 2)));
    appendRandomKey(out, random);
    out.u32(random());
    appendRandomKey(out, random);
    return out.take();
}

std::vector<uint8_t> interfaceManagerObject(Random& random) {
    PayloadBuilder out;
    appendRandomHeader(out.u16(0x363), random);
    const std::string age = pick(random, kAgeNames);
    out.u8(uint8_t(below(random, 15))).u32(below(random, 0x100));
    appendString(out, random, age);
    appendString(out, random, age + ".age");
    appendString(out, random, chance(random, 50) ? "LinkInPointDefault" : "");
    appendRandomKey(out, random);
    return out.take();
}

std::vector<uint8_t> kiObject(Random& random) {
    static constexpr std::array<const char*, 5> kChat = {
        "hello", "anyone up for the cavern tour?", "brb", "100% done", "shorah %1 %2"};
    PayloadBuilder out;
    appendRandomHeader(out.u16(0x364), random);
    out.u8(uint8_t(below(random, 64)));
    appendString(out, random, pick(random, kPlayerNames));
    out.u32(100000 + below(random, 900000));
    appendWideSafeString(out, pick(random, kChat));
    const uint32_t flags = below(random, 64);
    const uint32_t channel = below(random, 4);
    out.u32(flags | channel << 8 | (chance(random, 5) ? 0x80000000u : 0));
    out.f32(chance(random, 80) ? 0.0f : randomReal(random, 0, 10)).i32(int32_t(below(random, 2000)) - 1000);
    return out.take();
}

// Objects with the weight of their share of the traffic.
struct WeightedObject {
    ObjectMaker make;
    uint32_t weight;
};
constexpr WeightedObject kObjects[] = {
    {serverReplyObject, 2}, {notifyObject, 6}, {linkEffectsObject, 1}, {interfaceManagerObject, 1}, {kiObject, 4},
};

std::vector<uint8_t> randomObject(Random& random) {
    uint32_t total = 0;
    for (const WeightedObject& object : kObjects) total += object.weight;
    uint32_t choice = below(random, total);
    for (const WeightedObject& object : kObjects) {
        if (choice < object.weight) return object.make(random);
        choice -= object.weight;
    }
    return kObjects[0].make(random);
}

std::vector<uint8_t> propagatedBuffer(const std::vector<uint8_t>& object) {
    const uint16_t classId = uint16_t(object[0] | object[1] << 8);
    return PayloadBuilder().u16(2).u32(classId).u32(uint32_t(object.size())).bytes(object).take();
}

}  // namespace

std::vector<SampleMessage> sampleGameExchange(std::mt19937& random) {
    const uint32_t kind = below(random, 20);
    if (kind == 0) {
        const uint32_t pingTime = below(random, 100000);
        return {{0, PayloadBuilder().u16(0).u32(pingTime).take()}, {1, PayloadBuilder().u16(0).u32(pingTime).take()}};
    }
    if (kind == 1) {
        const uint32_t transId = random();
        PayloadBuilder request;
        request.u16(1).u32(transId).u32(below(random, 500));
        for (int i = 0; i < 16; ++i) request.u8(uint8_t(random()));
        request.u32(100000 + below(random, 900000));
        return {{0, request.take()}, {1, PayloadBuilder().u16(1).u32(transId).u32(below(random, 49)).take()}};
    }
    std::vector<SampleMessage> messages;
    for (uint32_t i = 1 + below(random, 3); i > 0; --i)
        messages.push_back({int(below(random, 2)), propagatedBuffer(randomObject(random))});
    return messages;
}

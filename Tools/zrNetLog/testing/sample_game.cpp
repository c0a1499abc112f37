// Sample Game traffic: pings, age joins and propagated buffers carrying net
// messages of every decoded class, game messages wrapping the message classes
// (compressed with zlib when they are big, as the client does), with plausible
// values, all inside their name tables so that the traffic decodes without a
// red node.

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
    "SpawnPoint", "ExitRegion", "Avatar",     "Door01",     "Bookshelf",
    "SfxFountain", "Beacon %1", "Notebook", "Stone-Arch", "ClickToOpen",
};
// Classes of scene objects and modifiers that keys name.
constexpr std::array<uint16_t, 8> kObjectClasses = {0x001, 0x002, 0x02D, 0x07C, 0x0A2, 0x0B4, 0x0AE, 0x0D7};
constexpr std::array<const char*, 5> kPlayerNames = {"Nadia", "Ilse", "Bela", "Caspar", "Player1"};
constexpr std::array<const char*, 5> kAgeNames = {"Harbor", "market", "Homestead", "Courtyard", "Meadow"};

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
    case 4: appendString(out, random, "VisitCount"); out.u32(below(random, 4)).f32(float(below(random, 30))); key(); break;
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

// Picks one maker by weight.
template <typename Weighted, std::size_t N>
const Weighted& pickWeighted(Random& random, const Weighted (&items)[N]) {
    uint32_t total = 0;
    for (const Weighted& item : items) total += item.weight;
    uint32_t choice = below(random, total);
    for (const Weighted& item : items) {
        if (choice < item.weight) return item;
        choice -= item.weight;
    }
    return items[0];
}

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
    appendString(out, random, age + ".cfg");
    appendString(out, random, chance(random, 50) ? "SpawnPoint" : "");
    appendRandomKey(out, random);
    return out.take();
}

std::vector<uint8_t> kiObject(Random& random) {
    static constexpr std::array<const char*, 5> kChat = {
        "hello", "anyone up for the museum tour?", "brb", "100% done", "cheers %1 %2"};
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

void appendArmatureBrain(PayloadBuilder& out, Random& random) {
    out.u32(below(random, 4));
    if (chance(random, 30)) {
        out.u8(1);
        appendRandomKey(out, random);
    } else {
        out.u8(0);
    }
    out.u32(below(random, 4)).f32(randomReal(random, 0, 1)).f64(double(randomReal(random, 0, 100)));
}

void appendAnimStage(PayloadBuilder& out, Random& random) {
    static constexpr std::array<const char*, 5> kAnimations = {"SitIdle", "WallSlide", "LadderUp", "Wave", "Glance"};
    out.u16(0x371);
    appendString(out, random, pick(random, kAnimations));
    out.u8(uint8_t(below(random, 16))).u32(below(random, 3)).u32(below(random, 3)).u32(below(random, 4));
    out.u32(below(random, 4)).i32(int32_t(below(random, 5)) - 1).u8(uint8_t(below(random, 2)));
    out.i32(int32_t(below(random, 4))).u8(uint8_t(below(random, 2))).i32(int32_t(below(random, 4)));
}

std::vector<uint8_t> brainGenericMsgObject(Random& random);

// A brain of one of the decoded kinds.
void appendBrain(PayloadBuilder& out, Random& random) {
    switch (below(random, 4)) {
    case 0:
        out.u16(0x35C);
        appendArmatureBrain(out, random);
        out.u8(uint8_t(below(random, 2)));
        return;
    case 1:
        out.u16(chance(random, 50) ? 0x35D : 0x35E);
        appendArmatureBrain(out, random);
        return;
    default: break;
    }
    out.u16(0x360);
    appendArmatureBrain(out, random);
    const uint32_t stages = below(random, 4);
    out.u32(stages);
    for (uint32_t i = 0; i < stages; ++i) {
        appendAnimStage(out, random);
        out.f32(randomReal(random, 0, 5)).f32(randomReal(random, 0, 5)).i32(int32_t(below(random, 3))).u8(1);
    }
    out.i32(int32_t(below(random, 4))).u32(below(random, 7)).u32(below(random, 8)).u8(uint8_t(1 + below(random, 6)));
    out.u8(uint8_t(below(random, 2)));
    if (chance(random, 40)) {
        out.u8(1).bytes(notifyObject(random));
    } else {
        out.u8(0);
    }
    if (chance(random, 40)) {
        out.u8(1).bytes(brainGenericMsgObject(random));
    } else {
        out.u8(0);
    }
    out.f32(randomReal(random, 0, 2)).f32(randomReal(random, 0, 2)).u8(uint8_t(below(random, 4)));
    out.u8(uint8_t(below(random, 4)));
    appendRandomKey(out, random);
}

// A task of one of the decoded kinds.
void appendTask(PayloadBuilder& out, Random& random) {
    static constexpr std::array<uint16_t, 3> kFieldlessTasks = {0x36C, 0x36E, 0x390};
    switch (below(random, 4)) {
    case 0:
        out.u16(0x36B);
        appendString(out, random, chance(random, 50) ? "Wave" : "Cheer");
        out.f32(0).f32(1).f32(randomReal(random, 0.1f, 2)).f32(0).u8(1).u8(uint8_t(below(random, 2))).u8(0);
        return;
    case 1:
        out.u16(pick(random, kFieldlessTasks));
        return;
    default:
        out.u16(0x370);
        appendBrain(out, random);
        return;
    }
}

std::vector<uint8_t> avTaskMsgObject(Random& random) {
    PayloadBuilder out;
    appendRandomHeader(out.u16(0x298), random);
    if (chance(random, 90)) {
        out.u8(1);
        appendTask(out, random);
    } else {
        out.u8(0);
    }
    return out.take();
}

std::vector<uint8_t> avatarInputStateObject(Random& random) {
    PayloadBuilder out;
    appendRandomHeader(out.u16(0x347), random);
    out.u16(uint16_t(below(random, 0x1000)));
    return out.take();
}

std::vector<uint8_t> brainGenericMsgObject(Random& random) {
    PayloadBuilder out;
    appendRandomHeader(out.u16(0x38F), random);
    out.u32(below(random, 4)).i32(int32_t(below(random, 6))).u8(uint8_t(below(random, 2))).f32(randomReal(random, 0, 9));
    out.u8(uint8_t(below(random, 2))).u8(uint8_t(below(random, 2))).f32(randomReal(random, 0, 1));
    return out.take();
}

std::vector<uint8_t> loadAvatarObject(Random& random) {
    ObjectIdRecord clone = randomObjectId(random);
    clone.contents |= 1;
    clone.classId = 0x001;
    clone.name = chance(random, 50) ? "Male" : "Female";
    PayloadBuilder out;
    appendRandomHeader(out.u16(0x3B1), random);
    appendKey(out, clone);
    appendRandomKey(out, random);
    out.u32(clone.clonePlayerId).u32(below(random, 3)).u8(1).u8(uint8_t(below(random, 2)));
    if (chance(random, 70))
        out.u16(0x8000);
    else
        out.bytes(avTaskMsgObject(random));
    out.u8(uint8_t(below(random, 2)));
    appendRandomKey(out, random);
    if (chance(random, 30)) {
        out.u8(1);
        appendTask(out, random);
    } else {
        out.u8(0);
    }
    appendString(out, random, clone.name);
    return out.take();
}

// The messages that game messages carry, with their share of the traffic.
struct WeightedObject {
    ObjectMaker make;
    uint32_t weight;
};
constexpr WeightedObject kGameMessageObjects[] = {
    {serverReplyObject, 2}, {notifyObject, 8},         {linkEffectsObject, 1}, {interfaceManagerObject, 1},
    {kiObject, 4},          {avTaskMsgObject, 3},      {avatarInputStateObject, 6}, {brainGenericMsgObject, 2},
};

// Net messages.

void appendNetHeader(PayloadBuilder& out, Random& random) {
    uint32_t flags = 0;
    if (chance(random, 85)) flags |= 1u << 0;    // time sent
    if (chance(random, 10)) flags |= 1u << 16;   // version
    if (chance(random, 10)) flags |= 1u << 7;    // context
    if (chance(random, 15)) flags |= 1u << 9;    // transaction id
    if (chance(random, 60)) flags |= 1u << 12;   // player id
    if (chance(random, 5)) flags |= 1u << 14;    // account uuid
    if (chance(random, 40)) flags |= 1u << 18;   // needs reliable send
    if (chance(random, 20)) flags |= 1u << 13;   // relevance regions
    if (chance(random, 10)) flags |= 1u << 10;   // new SDL state
    out.u32(flags);
    if (flags & 1u << 16) out.u8(12).u8(6);
    if (flags & 1u << 0) out.u32(1700000000 + below(random, 100000)).u32(below(random, 1000000));
    if (flags & 1u << 7) out.u32(below(random, 100));
    if (flags & 1u << 9) out.u32(below(random, 100000));
    if (flags & 1u << 12) out.u32(100000 + below(random, 900000));
    if (flags & 1u << 14)
        for (int i = 0; i < 16; ++i) out.u8(uint8_t(random()));
}

// Big contents are compressed, as the client does; small ones mostly not.
bool compressContent(Random& random, const std::vector<uint8_t>& content) {
    return content.size() >= 100 ? chance(random, 90) : chance(random, 15);
}

void appendGameMessageBody(PayloadBuilder& out, Random& random, const std::vector<uint8_t>& message) {
    appendNetHeader(out, random);
    appendStreamRecord(out, message, compressContent(random, message));
    if (chance(random, 20))
        out.u8(1).u32(1700000000 + below(random, 100000)).u32(below(random, 1000000));
    else
        out.u8(0);
}

void appendClientGuid(PayloadBuilder& out, Random& random) {
    const uint16_t contents = uint16_t((chance(random, 60) ? 0x0001 : 0) | (chance(random, 80) ? 0x0002 : 0x0004) |
                                       (chance(random, 70) ? 0x0040 : 0) | (chance(random, 10) ? 0x0008 : 0) |
                                       (chance(random, 10) ? 0x0010 : 0) | (chance(random, 50) ? 0x0020 : 0) |
                                       (chance(random, 40) ? 0x0180 : 0) | (chance(random, 5) ? 0x0600 : 0));
    out.u16(contents);
    if (contents & 0x0001)
        for (int i = 0; i < 16; ++i) out.u8(uint8_t(random()));
    if (contents & 0x0006) out.u32(100000 + below(random, 900000));
    if (contents & 0x0040) appendCountedString(out, pick(random, kPlayerNames));
    if (contents & 0x0008) out.u8(uint8_t(below(random, 4)));
    if (contents & 0x0010) out.u8(uint8_t(below(random, 2)));
    if (contents & 0x0020) out.u8(uint8_t(below(random, 4)));
    if (contents & 0x0080) out.u8(192).u8(168).u8(uint8_t(below(random, 256))).u8(uint8_t(1 + below(random, 254)));
    if (contents & 0x0100) out.u16(uint16_t(14617 + below(random, 10)));
    if (contents & 0x0200) out.u16(0);
    if (contents & 0x0400) appendCountedString(out, "0f3a9c");
}

void appendMember(PayloadBuilder& out, Random& random) {
    out.u32(below(random, 64));
    appendClientGuid(out, random);
    ObjectIdRecord avatar = randomObjectId(random);
    avatar.classId = 0x001;
    appendObjectId(out, avatar);
}

void appendRooms(PayloadBuilder& out, Random& random) {
    static constexpr std::array<const char*, 4> kRooms = {"Harbor_District_Pier01", "market_District_Gallery",
                                                          "Homestead_District_Attic", "SharedAvatars_District_Male"};
    const uint32_t count = 1 + below(random, 3);
    out.u32(count);
    for (uint32_t i = 0; i < count; ++i) {
        out.u32(0x00010000 | below(random, 0x60)).u16(uint16_t(chance(random, 20) ? 4 : 0));
        appendCountedString(out, pick(random, kRooms));
    }
}

void appendBitVector(PayloadBuilder& out, Random& random) {
    const uint32_t words = below(random, 3);
    out.u32(words);
    for (uint32_t i = 0; i < words; ++i) out.u32(random() & random());
}

// A blob like a state description: mostly small numbers and repeated runs.
std::vector<uint8_t> stateBlob(Random& random) {
    std::vector<uint8_t> blob(16 + below(random, 400));
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = chance(random, 70) ? uint8_t(i % 7) : uint8_t(random());
    blob[0] = 0x00;
    blob[1] = 0x80;
    return blob;
}

struct NetMessage {
    int direction;   // 0 client to server, 1 server to client
    std::vector<uint8_t> bytes;
};

NetMessage gameMessage(Random& random) {
    PayloadBuilder out;
    appendGameMessageBody(out.u16(0x26B), random, pickWeighted(random, kGameMessageObjects).make(random));
    return {int(below(random, 2)), out.take()};
}

NetMessage directedGameMessage(Random& random) {
    PayloadBuilder out;
    appendGameMessageBody(out.u16(0x32E), random, chance(random, 70) ? kiObject(random) : notifyObject(random));
    const uint8_t receivers = uint8_t(1 + below(random, 4));
    out.u8(receivers);
    for (uint8_t i = 0; i < receivers; ++i) out.u32(100000 + below(random, 900000));
    return {0, out.take()};
}

NetMessage loadClone(Random& random) {
    PayloadBuilder out;
    appendGameMessageBody(out.u16(0x3B3), random, loadAvatarObject(random));
    ObjectIdRecord clone = randomObjectId(random);
    clone.contents |= 1;
    appendObjectId(out, clone).u8(uint8_t(below(random, 2))).u8(1).u8(uint8_t(below(random, 2)));
    return {1, out.take()};
}

NetMessage sdlState(Random& random) {
    const bool broadcast = chance(random, 50);
    PayloadBuilder out;
    out.u16(broadcast ? 0x329 : 0x2CD);
    appendNetHeader(out, random);
    appendObjectId(out, randomObjectId(random));
    const std::vector<uint8_t> blob = stateBlob(random);
    appendStreamRecord(out, blob, compressContent(random, blob));
    out.u8(uint8_t(below(random, 2))).u8(uint8_t(below(random, 2))).u8(uint8_t(below(random, 2)));
    return {broadcast ? 1 : 0, out.take()};
}

NetMessage testAndSet(Random& random) {
    static constexpr std::array<const char*, 4> kVariables = {"Lock", "Count", "Owner %1", "Phase"};
    PayloadBuilder state;
    appendCountedString(state, chance(random, 50) ? "TrainState" : "DoorState");
    const uint32_t count = below(random, 5);
    state.u32(count).u8(uint8_t(below(random, 2)));
    for (uint32_t i = 0; i < count; ++i) {
        appendString(state, random, pick(random, kVariables));
        const uint8_t type = uint8_t(below(random, 8));
        state.u8(type);
        switch (type) {
        case 0: state.i32(int32_t(below(random, 200)) - 100); break;
        case 1: state.f32(randomReal(random, -10, 10)); break;
        case 2: state.u8(uint8_t(below(random, 2))); break;
        case 3: appendString(state, random, "open"); break;
        case 4: state.u8(uint8_t(below(random, 256))); break;
        case 5: appendString(state, random, "\"quoted\" %2"); break;
        case 6: state.u32(random()); break;
        default: state.f64(double(randomReal(random, 0, 1e6f))); break;
        }
    }
    PayloadBuilder out;
    out.u16(0x27D);
    appendNetHeader(out, random);
    appendObjectId(out, randomObjectId(random));
    const std::vector<uint8_t> content = state.take();
    appendStreamRecord(out, content, compressContent(random, content));
    out.u8(uint8_t(below(random, 2)));
    return {0, out.take()};
}

NetMessage membersListRequest(Random& random) {
    PayloadBuilder out;
    appendNetHeader(out.u16(0x2AD), random);
    return {0, out.take()};
}

NetMessage membersList(Random& random) {
    PayloadBuilder out;
    appendNetHeader(out.u16(0x2AE), random);
    const uint16_t members = uint16_t(below(random, 6));
    out.u16(members);
    for (uint16_t i = 0; i < members; ++i) appendMember(out, random);
    return {1, out.take()};
}

NetMessage memberUpdate(Random& random) {
    PayloadBuilder out;
    appendNetHeader(out.u16(0x2B1), random);
    appendMember(out, random);
    out.u8(uint8_t(below(random, 2)));
    return {1, out.take()};
}

NetMessage groupOwner(Random& random) {
    PayloadBuilder out;
    appendNetHeader(out.u16(0x264), random);
    const uint32_t groups = 1 + below(random, 3);
    out.u32(groups);
    for (uint32_t i = 0; i < groups; ++i)
        out.u32(0x00010000 | below(random, 0x60)).u16(0).u8(uint8_t(below(random, 4))).u8(uint8_t(below(random, 2)));
    return {1, out.take()};
}

NetMessage gameStateRequest(Random& random) {
    PayloadBuilder out;
    appendNetHeader(out.u16(0x265), random);
    appendRooms(out, random);
    return {0, out.take()};
}

NetMessage pagingRoom(Random& random) {
    PayloadBuilder out;
    appendNetHeader(out.u16(0x218), random);
    appendRooms(out, random);
    out.u8(uint8_t(below(random, 16)));
    return {0, out.take()};
}

NetMessage initialAgeStateSent(Random& random) {
    PayloadBuilder out;
    appendNetHeader(out.u16(0x2B8), random);
    out.u32(below(random, 200));
    return {1, out.take()};
}

NetMessage relevanceRegions(Random& random) {
    PayloadBuilder out;
    appendNetHeader(out.u16(0x3AC), random);
    appendBitVector(out, random);
    appendBitVector(out, random);
    return {0, out.take()};
}

NetMessage playerPage(Random& random) {
    PayloadBuilder out;
    appendNetHeader(out.u16(0x3B4), random);
    out.u8(uint8_t(below(random, 2)));
    appendObjectId(out, randomObjectId(random));
    return {int(below(random, 2)), out.take()};
}

struct WeightedNetMessage {
    NetMessage (*make)(Random& random);
    uint32_t weight;
};
constexpr WeightedNetMessage kNetMessages[] = {
    {gameMessage, 40},       {directedGameMessage, 4}, {loadClone, 3},      {sdlState, 14},
    {testAndSet, 3},         {membersListRequest, 1},  {membersList, 1},    {memberUpdate, 2},
    {groupOwner, 1},         {gameStateRequest, 1},    {pagingRoom, 1},     {initialAgeStateSent, 1},
    {relevanceRegions, 2},   {playerPage, 1},
};

}  // namespace

std::vector<SampleMessage> sampleGameExchange(std::mt19937& random) {
    const uint32_t kind = below(random, 50);
    if (kind < 2) {
        const uint32_t pingTime = below(random, 100000);
        return {{0, PayloadBuilder().u16(0).u32(pingTime).take()}, {1, PayloadBuilder().u16(0).u32(pingTime).take()}};
    }
    if (kind == 2) {
        const uint32_t transId = random();
        PayloadBuilder request;
        request.u16(1).u32(transId).u32(below(random, 500));
        for (int i = 0; i < 16; ++i) request.u8(uint8_t(random()));
        request.u32(100000 + below(random, 900000));
        return {{0, request.take()}, {1, PayloadBuilder().u16(1).u32(transId).u32(below(random, 49)).take()}};
    }
    std::vector<SampleMessage> messages;
    for (uint32_t i = 1 + below(random, 3); i > 0; --i) {
        NetMessage message = pickWeighted(random, kNetMessages).make(random);
        messages.push_back({message.direction, propagatedBufferPayload(message.bytes)});
    }
    return messages;
}

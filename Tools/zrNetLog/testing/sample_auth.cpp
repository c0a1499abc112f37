// Sample Auth traffic: the exchanges a client has with its authentication
// server, from registration and login to vault work, ages and scores.
#include "testing/auth_payload.h"
#include "testing/payload_builder.h"
#include "testing/sample_traffic.h"

#include <array>
#include <string>

namespace {

// Three of the names go beyond ASCII, so the UTF-16 text holds units whose high byte is not zero.
constexpr std::array<std::u16string_view, 10> kPlayerNames = {
    u"Nadia", u"Tomas", u"Ilse", u"Player1", u"Orrin", u"Ren\u00e9", u"Ma\u0142gorzata", u"Maren",
    u"Jonas", u"\u30cf\u30eb\u30ab"};
constexpr std::array<std::u16string_view, 9> kAgeFilenames = {
    u"Harbor", u"Courtyard", u"Workshop", u"Orchard", u"Meadow", u"Quarry", u"market", u"Homestead", u"Lighthouse"};
constexpr std::array<std::u16string_view, 4> kGameNames = {u"Race", u"Puzzle", u"Quiz", u"Relay"};
constexpr std::array<std::u16string_view, 3> kShapes = {u"male", u"female", u"custom"};

// The two directions number their messages separately: 6 is kAcctPlayerInfo here but
// kAcctSetPlayerRequest in Cli2AuthId. An id therefore has meaning only together with the
// direction stored in the SampleMessage, 1 for these and 0 for the client's.
enum Auth2CliId : uint16_t {
    kPingReply = 0, kServerAddr = 1, kClientRegisterReply = 3, kAcctLoginReply = 4, kAcctPlayerInfo = 6,
    kAcctSetPlayerReply = 7, kPlayerCreateReply = 16, kPlayerDeleteReply = 17, kVaultNodeCreated = 23,
    kVaultNodeFetched = 24, kVaultNodeChanged = 25, kVaultNodeAdded = 27, kVaultNodeRemoved = 28,
    kVaultNodeRefsFetched = 29, kVaultInitAgeReply = 30, kVaultNodeFindReply = 31, kVaultSaveNodeReply = 32,
    kVaultAddNodeReply = 33, kVaultRemoveNodeReply = 34, kAgeReply = 35, kPublicAgeList = 40,
    kScoreGetScoresReply = 43, kServerCaps = 4098,
};
// A request and its reply need not share a number: kVaultNodeFind is 33, while its reply is 31.
// What pairs them is the Trans ID written after the message id.
enum Cli2AuthId : uint16_t {
    kPingRequest = 0, kClientRegisterRequest = 1, kAcctLoginRequest = 3, kAcctSetPlayerRequest = 6,
    kPlayerDeleteRequest = 13, kPlayerCreateRequest = 17, kVaultNodeCreate = 25, kVaultNodeFetch = 26,
    kVaultNodeSave = 27, kVaultNodeAdd = 29, kVaultNodeRemove = 30, kVaultFetchNodeRefs = 31,
    kVaultInitAgeRequest = 32, kVaultNodeFind = 33, kVaultSendNode = 35, kAgeRequest = 36,
    kGetPublicAgeList = 41, kLogPythonTraceback = 43, kLogStackDump = 44, kScoreGetScores = 48,
};

// Draws the random values of one exchange.
class Draw {
public:
    // Keeps a reference, so each draw advances the caller's generator, which has to outlive this
    // object. Adding or removing a draw shifts the values of everything drawn afterwards from the
    // same generator.
    explicit Draw(std::mt19937& random) : random_(random) {}

    // Gives 0 to bound - 1. The bound must not be zero, as it is the divisor.
    uint32_t below(uint32_t bound) { return uint32_t(random_() % bound); }
    // chance(30) holds for the draws 0 to 29 of 0 to 99; 0 percent never holds and 100 always
    // does.
    bool chance(uint32_t percent) { return below(100) < percent; }
    uint32_t word() { return uint32_t(random_()); }
    // Node ids run from 1000 to 400999 and so include the range of the player ids, 20000 to 28999.
    uint32_t nodeId() { return 1000 + below(400000); }
    uint32_t playerId() { return 20000 + below(9000); }
    // Mostly success; now and then a failure the server really reports.
    uint32_t result() { return chance(85) ? 0 : 1 + below(48); }
    // The array size is deduced, so lists of different lengths share this one function. The view
    // returned points into a string literal and stays valid after the call.
    template <std::size_t n>
    std::u16string_view pick(const std::array<std::u16string_view, n>& names) { return names[below(n)]; }
    // Takes one draw per byte and keeps its low eight bits; a count of zero draws nothing and
    // gives an empty vector.
    std::vector<uint8_t> bytes(std::size_t count) {
        PayloadBuilder out;
        for (std::size_t i = 0; i < count; ++i) out.u8(uint8_t(random_()));
        return out.take();
    }
    std::vector<uint8_t> uuid() { return bytes(16); }
    // Three names in ten get a second part after a blank, which can be the same as the first.
    std::u16string playerName() {
        std::u16string name(pick(kPlayerNames));
        if (chance(30)) name += u" " + std::u16string(pick(kPlayerNames));
        return name;
    }

private:
    std::mt19937& random_;
};

// A vault node with a random set of fields, as the client and server write it.
std::vector<uint8_t> vaultNode(Draw& draw) {
    // Bits 0 and 7 make up 0x81. The loop below may set bit 7 again, which changes nothing.
    uint64_t mask = 0x81;   // the id and the type always travel
    for (int bit = 1; bit < 32; ++bit)
        if (draw.chance(25)) mask |= uint64_t(1) << bit;
    PayloadBuilder fields;
    // The fields follow in ascending bit order, one for each bit set in the mask. Nothing else in
    // the node says which fields are there, so a field written without its bit, or out of order,
    // would shift the reading of all that follow.
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1) == 0) continue;
        switch (bit) {
        case 0: fields.u32(draw.nodeId()); break;
        case 1: case 2: case 6: fields.u32(1100000000 + draw.below(200000000)); break;
        case 3: fields.bytes(sizedWideString(draw.pick(kAgeFilenames))); break;
        case 4: case 5: case 16: case 17: case 18: case 19: fields.bytes(draw.uuid()); break;
        // Nine in ten values lie from 22 to 35, the others from 0 to 7.
        case 7: fields.u32(draw.chance(90) ? 22 + draw.below(14) : draw.below(8)); break;
        // The draw becomes signed before 1000 is taken off, so the range is -1000 to 1000;
        // subtracting first would wrap around in unsigned arithmetic.
        case 8: case 9: case 10: case 11: fields.i32(int32_t(draw.below(2001)) - 1000); break;
        case 12: case 13: case 14: case 15: fields.u32(draw.below(100000)); break;
        case 28: case 29:
            fields.bytes(sizedWideString(u"Dear " + draw.playerName() + u",\nSee you in " +
                                         std::u16string(draw.pick(kAgeFilenames)) + u".\n"));
            break;
        case 30: case 31: {
            // The length is drawn once, for both the length word and the bytes after it, so the
            // two agree. A fifth of the blobs are made empty on purpose: a zero length word and
            // nothing behind it.
            const uint32_t blobBytes = draw.chance(20) ? 0 : draw.below(200);
            fields.u32(blobBytes).bytes(draw.bytes(blobBytes));
            break;
        }
        // Bits 20 to 27 are strings, about half of them empty. An empty one is still written,
        // because its bit is set in the mask.
        default: fields.bytes(sizedWideString(draw.chance(50) ? draw.playerName() : std::u16string())); break;
        }
    }
    // The length counts itself (4 bytes), the mask (8) and the fields. A node with just its id and
    // type has 8 bytes of fields and declares 20. The fields are built first because their size
    // has to be known here.
    return PayloadBuilder().u32(uint32_t(12 + fields.size())).u64(mask).bytes(fields.data()).take();
}

std::vector<uint8_t> ageEntry(Draw& draw) {
    // Filename and owner are drawn once and used twice each, so that the names and the description
    // within an entry agree.
    const std::u16string_view filename = draw.pick(kAgeFilenames);
    const std::u16string owner = draw.playerName();
    return PayloadBuilder()
        .bytes(draw.uuid())
        .bytes(fixedWideString(filename, 64))
        .bytes(fixedWideString(filename, 64))
        .bytes(fixedWideString(owner + u"'s", 64))
        .bytes(fixedWideString(owner + u"'s " + std::u16string(filename), 1024))
        .i32(int32_t(draw.below(20)))
        .i32(int32_t(draw.below(6)))
        .u32(draw.below(40))
        .u32(draw.below(10))
        .take();
}

// The signed field covers -10000 to 10000, so negative scores occur too; as in vaultNode, the
// conversion to signed comes before the subtraction.
std::vector<uint8_t> score(Draw& draw) {
    return PayloadBuilder()
        .u32(draw.below(100000))
        .u32(draw.playerId())
        .u32(1100000000 + draw.below(200000000))
        .u32(draw.below(3))
        .i32(int32_t(draw.below(20001)) - 10000)
        .bytes(sizedWideString(draw.pick(kGameNames)))
        .take();
}

// Four bytes in the order they are written, from the private 10 block. The last is 1 to 254, which
// leaves out 0 and 255.
std::vector<uint8_t> address(Draw& draw) {
    return {10, uint8_t(draw.below(256)), uint8_t(draw.below(256)), uint8_t(1 + draw.below(254))};
}

std::vector<SampleMessage> pingExchange(Draw& draw, uint32_t transId) {
    const uint32_t pingTime = draw.below(3600000);
    // One ping in five carries 1 to 64 bytes; the others declare zero and end after the length
    // word.
    const uint32_t payloadBytes = draw.chance(20) ? 1 + draw.below(64) : 0;
    // The server echoes the client's payload.
    const std::vector<uint8_t> payload = draw.bytes(payloadBytes);
    // Request and reply are built from the same time, Trans ID and payload, so they differ only in
    // message id and direction.
    PayloadBuilder request;
    request.u16(kPingRequest).u32(pingTime).u32(transId).u32(payloadBytes).bytes(payload);
    PayloadBuilder reply;
    reply.u16(kPingReply).u32(pingTime).u32(transId).u32(payloadBytes).bytes(payload);
    return {{0, request.take()}, {1, reply.take()}};
}

std::vector<SampleMessage> connectExchange(Draw& draw) {
    PayloadBuilder caps;
    const uint32_t words = draw.chance(80) ? 1 : 2;
    // The length word covers the word count and the words themselves, 4 + 4 * words: 8 for one
    // word, 12 for two. The second word is appended below only when the count says so.
    caps.u16(kServerCaps).u32(4 + 4 * words).u32(words).u32(draw.below(128));
    if (words == 2) caps.u32(draw.word());
    // None of these messages carries a Trans ID, which is why the function takes none. The server
    // sends three messages in answer to the one request.
    return {{0, PayloadBuilder().u16(kClientRegisterRequest).u32(900 + draw.below(100)).take()},
            {1, PayloadBuilder().u16(kServerAddr).bytes(address(draw)).bytes(draw.uuid()).take()},
            {1, PayloadBuilder().u16(kClientRegisterReply).u32(draw.word()).take()},
            {1, caps.take()}};
}

std::vector<SampleMessage> loginExchange(Draw& draw, uint32_t transId) {
    std::vector<SampleMessage> messages;
    const std::u16string account = std::u16string(draw.pick(kPlayerNames)) + u"@example.net";
    messages.push_back({0, PayloadBuilder()
                               .u16(kAcctLoginRequest)
                               .u32(transId)
                               .u32(draw.word())
                               .bytes(netText(account))
                               .bytes(draw.bytes(20))
                               .bytes(netText(draw.chance(70) ? u"" : u"a1b2c3d4"))
                               .bytes(netText(draw.chance(90) ? u"win" : u"mac"))
                               .take()});
    // Drawn before the player messages because it decides whether there are any, and kept for the
    // reply, which has to report the same outcome.
    const uint32_t result = draw.result();
    // A successful login lists 1 to 4 players, one message each, under the request's Trans ID; a
    // failed one lists none. They go ahead of the login reply, which closes the exchange.
    for (uint32_t i = 0, players = result == 0 ? 1 + draw.below(4) : 0; i < players; ++i)
        messages.push_back({1, PayloadBuilder()
                                   .u16(kAcctPlayerInfo)
                                   .u32(transId)
                                   .u32(draw.playerId())
                                   .bytes(netText(draw.playerName()))
                                   .bytes(netText(draw.pick(kShapes)))
                                   .u32(draw.below(2))
                                   .take()});
    PayloadBuilder reply;
    // The reply has the same layout on failure: the fields after the result are filled with random
    // values either way.
    reply.u16(kAcctLoginReply).u32(transId).u32(result).bytes(draw.uuid()).u32(draw.below(0x100)).u32(draw.below(3));
    for (int i = 0; i < 4; ++i) reply.u32(draw.word());
    messages.push_back({1, reply.take()});
    return messages;
}

std::vector<SampleMessage> playerExchange(Draw& draw, uint32_t transId) {
    // Drawn ahead of the switch for all three kinds. Setting and deleting send it in the request;
    // creating returns it in the reply, as the client has no id to send yet.
    const uint32_t playerId = draw.playerId();
    switch (draw.below(3)) {
    case 0:
        return {{0, PayloadBuilder().u16(kAcctSetPlayerRequest).u32(transId).u32(playerId).take()},
                {1, PayloadBuilder().u16(kAcctSetPlayerReply).u32(transId).u32(draw.result()).take()}};
    case 1:
        return {{0, PayloadBuilder().u16(kPlayerDeleteRequest).u32(transId).u32(playerId).take()},
                {1, PayloadBuilder().u16(kPlayerDeleteReply).u32(transId).u32(draw.result()).take()}};
    default: {
        // Name and shape are kept because the reply repeats what the request asked for.
        const std::u16string name = draw.playerName();
        const std::u16string_view shape = draw.pick(kShapes);
        return {{0, PayloadBuilder()
                        .u16(kPlayerCreateRequest)
                        .u32(transId)
                        .bytes(netText(name))
                        .bytes(netText(shape))
                        .bytes(netText(draw.chance(80) ? u"" : u"INVITE-7Q3"))
                        .take()},
                {1, PayloadBuilder()
                        .u16(kPlayerCreateReply)
                        .u32(transId)
                        .u32(draw.result())
                        .u32(playerId)
                        .u32(draw.below(2))
                        .bytes(netText(name))
                        .bytes(netText(shape))
                        .take()}};
    }
    }
}

std::vector<SampleMessage> vaultNodeExchange(Draw& draw, uint32_t transId) {
    const uint32_t nodeId = draw.nodeId();
    switch (draw.below(3)) {
    case 0:
        // The create request names no node id outside the node itself; the reply brings the one
        // drawn above.
        return {{0, PayloadBuilder().u16(kVaultNodeCreate).u32(transId).bytes(vaultNode(draw)).take()},
                {1, PayloadBuilder().u16(kVaultNodeCreated).u32(transId).u32(draw.result()).u32(nodeId).take()}};
    case 1:
        // The result is a fixed 0 here, since a node always follows it.
        return {{0, PayloadBuilder().u16(kVaultNodeFetch).u32(transId).u32(nodeId).take()},
                {1, PayloadBuilder().u16(kVaultNodeFetched).u32(transId).u32(0).bytes(vaultNode(draw)).take()}};
    default: {
        // The save request and the change notice carry the same revision. The notice has no Trans
        // ID, so the node id and this revision are what tie it to the save.
        const std::vector<uint8_t> revision = draw.uuid();
        return {{0, PayloadBuilder().u16(kVaultNodeSave).u32(transId).u32(nodeId).bytes(revision)
                        .bytes(vaultNode(draw)).take()},
                {1, PayloadBuilder().u16(kVaultSaveNodeReply).u32(transId).u32(draw.result()).take()},
                {1, PayloadBuilder().u16(kVaultNodeChanged).u32(nodeId).bytes(revision).take()}};
    }
    }
}

std::vector<SampleMessage> vaultTreeExchange(Draw& draw, uint32_t transId) {
    // Both ids are drawn once, so that the notice at the end of an add or a removal names the same
    // pair as the request. The notices carry no Trans ID.
    const uint32_t parentId = draw.nodeId();
    const uint32_t childId = draw.nodeId();
    switch (draw.below(3)) {
    case 0: {
        const uint32_t ownerId = draw.playerId();
        return {{0, PayloadBuilder().u16(kVaultNodeAdd).u32(transId).u32(parentId).u32(childId).u32(ownerId).take()},
                {1, PayloadBuilder().u16(kVaultAddNodeReply).u32(transId).u32(draw.result()).take()},
                {1, PayloadBuilder().u16(kVaultNodeAdded).u32(parentId).u32(childId).u32(ownerId).take()}};
    }
    case 1:
        return {{0, PayloadBuilder().u16(kVaultNodeRemove).u32(transId).u32(parentId).u32(childId).take()},
                {1, PayloadBuilder().u16(kVaultRemoveNodeReply).u32(transId).u32(draw.result()).take()},
                {1, PayloadBuilder().u16(kVaultNodeRemoved).u32(parentId).u32(childId).take()}};
    default: {
        PayloadBuilder refs;
        // 0 to 23 references of 13 bytes each: three ids of four bytes and a flag byte. An empty
        // list still reports success.
        const uint32_t count = draw.below(24);
        refs.u16(kVaultNodeRefsFetched).u32(transId).u32(0).u32(count);
        // The first reference starts at the node asked for; the later ones link random nodes and
        // need not form a tree. About half have 0 as their third id.
        for (uint32_t i = 0; i < count; ++i)
            refs.u32(i == 0 ? parentId : draw.nodeId()).u32(draw.nodeId()).u32(draw.chance(50) ? 0 : draw.playerId())
                .u8(uint8_t(draw.chance(60) ? 1 : 0));
        return {{0, PayloadBuilder().u16(kVaultFetchNodeRefs).u32(transId).u32(parentId).take()},
                {1, refs.take()}};
    }
    }
}

std::vector<SampleMessage> vaultFindExchange(Draw& draw, uint32_t transId) {
    // Three in ten exchanges are a single message from the client, without Trans ID or reply.
    if (draw.chance(30))
        return {{0, PayloadBuilder().u16(kVaultSendNode).u32(draw.nodeId()).u32(draw.playerId()).take()}};
    PayloadBuilder reply;
    const uint32_t count = draw.below(12);
    // The result follows from the count: 18 with an empty list, 0 with 1 to 11 ids. The count is
    // therefore drawn before the reply is begun.
    reply.u16(kVaultNodeFindReply).u32(transId).u32(count == 0 ? 18 : 0).u32(count);
    for (uint32_t i = 0; i < count; ++i) reply.u32(draw.nodeId());
    return {{0, PayloadBuilder().u16(kVaultNodeFind).u32(transId).bytes(vaultNode(draw)).take()}, {1, reply.take()}};
}

std::vector<SampleMessage> ageExchange(Draw& draw, uint32_t transId) {
    // Used by all three kinds; the init request sends it in two fields and again inside the
    // description.
    const std::u16string_view filename = draw.pick(kAgeFilenames);
    switch (draw.below(3)) {
    case 0: {
        // One draw for both texts that name the owner. The second 16-byte id in the request is all
        // zeros about half of the time, and the last number is -1 in at least nine of ten
        // requests.
        const std::u16string owner = draw.playerName();
        return {{0, PayloadBuilder()
                        .u16(kVaultInitAgeRequest)
                        .u32(transId)
                        .bytes(draw.uuid())
                        .bytes(draw.chance(50) ? draw.uuid() : std::vector<uint8_t>(16, 0))
                        .bytes(netText(filename))
                        .bytes(netText(filename))
                        .bytes(netText(owner + u"'s"))
                        .bytes(netText(owner + u"'s " + std::u16string(filename)))
                        .i32(int32_t(draw.below(20)))
                        .i32(draw.chance(90) ? -1 : int32_t(draw.below(6)))
                        .take()},
                {1, PayloadBuilder().u16(kVaultInitAgeReply).u32(transId).u32(draw.result()).u32(draw.nodeId())
                        .u32(draw.nodeId()).take()}};
    }
    case 1:
        return {{0, PayloadBuilder().u16(kAgeRequest).u32(transId).bytes(netText(filename)).bytes(draw.uuid()).take()},
                {1, PayloadBuilder().u16(kAgeReply).u32(transId).u32(draw.result()).u32(draw.below(5000))
                        .bytes(draw.uuid()).u32(draw.nodeId()).bytes(address(draw)).take()}};
    default: {
        PayloadBuilder list;
        // 0 to 4 entries. As with the node search, the empty list comes with a result other than
        // 0, here 4.
        const uint32_t count = draw.below(5);
        list.u16(kPublicAgeList).u32(transId).u32(count == 0 ? 4 : 0).u32(count);
        for (uint32_t i = 0; i < count; ++i) list.bytes(ageEntry(draw));
        return {{0, PayloadBuilder().u16(kGetPublicAgeList).u32(transId).bytes(netText(filename)).take()},
                {1, list.take()}};
    }
    }
}

// Both kinds are one-way messages without a Trans ID, so each exchange is a single entry.
std::vector<SampleMessage> logExchange(Draw& draw) {
    if (draw.chance(50)) {
        const std::u16string line(1, char16_t(u'1' + draw.below(9)));
        const std::u16string traceback = u"Traceback (most recent call last):\n"
                                         u"  File \"chat_panel.py\", line " + line + u"042, in on_event\n"
                                         u"    self.handle(events)\n"
                                         u"AttributeError: 'NoneType' object has no attribute 'label'\n";
        return {{0, PayloadBuilder().u16(kLogPythonTraceback).bytes(netText(traceback)).take()}};
    }
    // One dump in five is empty; the message is sent all the same, with a text of no characters.
    const std::u16string dump = draw.chance(20) ? std::u16string()
                                                : u"0x0041f2c0 zrClient!NetConnection::Send+0x30\n"
                                                  u"0x0041a010 zrClient!SessionManager::Update+0x1a4\n";
    return {{0, PayloadBuilder().u16(kLogStackDump).bytes(netText(dump)).take()}};
}

std::vector<SampleMessage> scoreExchange(Draw& draw, uint32_t transId) {
    const uint32_t ownerId = draw.nodeId();
    const std::u16string_view game = draw.pick(kGameNames);
    PayloadBuilder reply;
    // 0 to 3 scores, with a result of 43 when there are none. Their number goes into the reply
    // ahead of them, followed by a zero word, so the loop below has to append exactly that many.
    const uint32_t count = draw.below(4);
    reply.u16(kScoreGetScoresReply).u32(transId).u32(count == 0 ? 43 : 0).u32(count).u32(0);
    for (uint32_t i = 0; i < count; ++i) reply.bytes(score(draw));
    return {{0, PayloadBuilder().u16(kScoreGetScores).u32(transId).u32(ownerId).bytes(netText(game)).take()},
            {1, reply.take()}};
}

}  // namespace

// Each call gives one whole exchange in the order it is sent, requests ahead of their replies. All
// draws come from the caller's generator, so successive calls continue one random sequence.
std::vector<SampleMessage> sampleAuthExchange(std::mt19937& random) {
    Draw draw(random);
    // From 1 to 100000, so never 0. It is drawn for every kind, even for the connect and log
    // exchanges, which do not use it. Separate calls can draw the same ID twice.
    const uint32_t transId = 1 + draw.below(100000);
    // Vault traffic dominates a session; logins and logs are rare.
    switch (draw.below(20)) {
    // The number of labels is the weight out of 20: pings take 3, or 15 percent. The three vault
    // kinds below have 4, 3 and 2, together 45 percent.
    case 0: case 1: case 2: return pingExchange(draw, transId);
    case 3: return connectExchange(draw);
    case 4: return loginExchange(draw, transId);
    case 5: return playerExchange(draw, transId);
    case 6: case 7: case 8: case 9: return vaultNodeExchange(draw, transId);
    case 10: case 11: case 12: return vaultTreeExchange(draw, transId);
    case 13: case 14: return vaultFindExchange(draw, transId);
    case 15: case 16: return ageExchange(draw, transId);
    case 17: return logExchange(draw);
    // Takes the two values left, 18 and 19. Raising the bound of the switch without adding labels
    // would make scores more frequent.
    default: return scoreExchange(draw, transId);
    }
}

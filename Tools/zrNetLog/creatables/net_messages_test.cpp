/*
 * Checks the net message header, client guids and net message classes by building payloads byte by
 * byte and comparing the decoded trees. Single fields go through runFieldCases, which calls one
 * decoding step under a root node; whole messages go through runCreatableCases with their class id
 * in front. Small builders supply the parts that recur, such as an empty net header, a server
 * reply to embed and an avatar key, each with matching expected text. Nested text is fitted to its
 * depth with indented, so one constant can serve at several levels.
 */
#include "creatables/net_messages.h"
#include "protocol/display_nodes.h"

#include "creatables/stream_record.h"
#include "testing/creatable_cases.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct FieldCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // Counts only the field's own bytes, without the extra byte that runFieldCases appends.
    uint64_t consumed;
    std::string tree;   // under root
};

void runFieldCases(const std::function<void(DisplayNode*, ChunkQueue&)>& step, const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeHarness harness;
        std::vector<uint8_t> bytes = c.bytes;
        // The extra byte makes reading too far visible as a wrong count; without it, the queue
        // would simply end where the field does.
        bytes.push_back(0xEE);
        const DecodeResult result = harness.decodeUnder(step, bytes);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.consumed, c.consumed);
        EXPECT_EQ(result.tree, "root\n" + c.tree);
        // A successful field decode must leave no debug text, so a complaint raised along the way
        // fails the case even when the tree is right.
        EXPECT_EQ(result.debug, "");
    }
}

TEST(NetMessageHeader, FlagsDecideTheFieldsInWireOrder) {
    // The first three groups of the uuid are little-endian on the wire, the rest are in plain byte
    // order: 00112233 4455 6677 shows as 33221100-5544-7766, while 8899 and the remaining bytes
    // stay as they are.
    const auto uuid = [](PayloadBuilder& b) -> PayloadBuilder& { return b.hex("00112233 4455 6677 8899aabbccddeeff"); };
    PayloadBuilder all;
    // The word 0x00015681 sets bits 0, 7, 9, 10, 12, 14 and 16. Six of them bring a field and bit
    // 10 brings none, so the values follow in wire order: version, time, context, transaction and
    // player, with the uuid added last.
    all.u32(0x00015681).u8(12).u8(6).u32(1700000000).u32(250).u32(8).u32(9).u32(2001);
    uuid(all);
    // The sizes prove which bits announce data. The first case is the bare 4-byte word, and the
    // last sets fourteen bits without any field and must also stop after 4 bytes. The two parts of
    // the time stamp are joined by a dot without padding, so 5 and 70 give 5.70.
    runFieldCases([](DisplayNode* root, ChunkQueue& queue) { decodeNetMessageHeader(root, queue); },
                  {
                      {"no flags", PayloadBuilder().u32(0), 4, "  Contents: 0x00000000\n"},
                      {"version before time, whatever the bit order",
                       PayloadBuilder().u32(0x00010001).u8(12).u8(6).u32(5).u32(70), 14,
                       "  Contents: 0x00010001\n"
                       "    kHasTimeSent\n"
                       "    kHasVersion\n"
                       "  Protocol Version: 12.6\n"
                       "  Timestamp: 5.70\n"},
                      {"every field", all, 4 + 2 + 8 + 4 + 4 + 4 + 16,
                       "  Contents: 0x00015681\n"
                       "    kHasTimeSent\n"
                       "    kHasContext\n"
                       "    kHasTransactionID\n"
                       "    kNewSDLState\n"   // announces no field
                       "    kHasPlayerID\n"
                       "    kHasAcctUuid\n"
                       "    kHasVersion\n"
                       "  Protocol Version: 12.6\n"
                       "  Timestamp: 1700000000.250\n"
                       "  Context: 8\n"
                       "  Transaction ID: 9\n"
                       "  Player ID: 2001\n"
                       "  Account ID: {33221100-5544-7766-8899-aabbccddeeff}\n"},
                      {"bits without fields", PayloadBuilder().u32(0xFFF00000u | 1u << 19 | 1u << 1), 4,
                       "  Contents: 0xfff80002\n    kHasGameMsgReceivers\n    kRouteToAllPlayers\n    (1<<20)\n"
                       "    (1<<21)\n    (1<<22)\n    (1<<23)\n    (1<<24)\n    (1<<25)\n    (1<<26)\n    (1<<27)\n"
                       "    (1<<28)\n    (1<<29)\n    (1<<30)\n    (1<<31)\n"},
                  });
}

// Writes a fixed sample value for each field that the contents word announces, in the order the
// decoder expects. The order of the ifs is the wire order and must match kClientGuidFields;
// sorting them by bit would break the cases that set several bits.
PayloadBuilder clientGuid(uint16_t contents) {
    PayloadBuilder out;
    out.u16(contents);
    if (contents & 1) out.hex("01000000 0200 0300 0405060708090a0b");
    // Either of bits 1 and 2, or both, adds a single player ID, so the mask is 6 and not two
    // separate tests.
    if (contents & 6) out.u32(77);
    // The name, bit 6, goes in before the level, bit 3.
    if (contents & 0x40) appendCountedString(out, "Nadia %1");
    if (contents & 8) out.u8(3);
    if (contents & 0x10) out.u8(1);
    if (contents & 0x20) out.u8(2);
    // The four address bytes are in the order in which they are shown: c0 a8 00 07 becomes
    // 192.168.0.7.
    if (contents & 0x80) out.hex("c0 a8 00 07");
    if (contents & 0x100) out.u16(14617);
    if (contents & 0x200) out.u16(9);
    if (contents & 0x400) appendCountedString(out, "key");
    return out;
}

TEST(ClientGuid, FieldsFollowTheirOwnOrder) {
    // Contents 6 and contents 4 both take 6 bytes, 2 for the word and 4 for one ID, which shows
    // that the second ID bit adds no data. The value 0xF7FF sets all bits except 11, so the eleven
    // known fields appear and bits 12 to 15 are listed by number only. In its sum, the counted
    // strings take 2 bytes more than their text: 10 for the name and 5 for the key.
    runFieldCases([](DisplayNode* root, ChunkQueue& queue) { fieldClientGuid(queue, root, "Client GUID"); },
                  {
                      {"empty", clientGuid(0), 2, "  Client GUID\n    Contents: 0x00000000\n"},
                      {"player id once for both id bits", clientGuid(6), 6,
                       "  Client GUID\n"
                       "    Contents: 0x00000006\n"
                       "      kHasPlayerId\n"
                       "      kHasTempPlayerId\n"
                       "    Player ID: 77\n"},
                      {"temporary player id alone", clientGuid(4), 6,
                       "  Client GUID\n    Contents: 0x00000004\n      kHasTempPlayerId\n    Player ID: 77\n"},
                      {"every field, the name before the CCR level", clientGuid(0xF7FF), 2 + 16 + 4 + 10 + 1 + 1 + 1 + 4 + 2 + 2 + 5,
                       "  Client GUID\n"
                       "    Contents: 0x0000f7ff\n"
                       "      kHasAcctUuid\n"
                       "      kHasPlayerId\n"
                       "      kHasTempPlayerId\n"
                       "      kHasCCRLevel\n"
                       "      kHasProtectedLogin\n"
                       "      kHasBuildType\n"
                       "      kHasPlayerName\n"
                       "      kHasSrcAddr\n"
                       "      kHasSrcPort\n"
                       "      kHasReserved\n"
                       "      kHasClientKey\n"
                       "      (1<<12)\n"
                       "      (1<<13)\n"
                       "      (1<<14)\n"
                       "      (1<<15)\n"
                       "    Account UUID: {00000001-0002-0003-0405-060708090a0b}\n"
                       "    Player ID: 77\n"
                       "    Player Name: Nadia %1\n"
                       "    CCR Level: 3\n"
                       "    Protected Login: True\n"
                       "    Build Type: Internal\n"
                       "    Source Address: 192.168.0.7\n"
                       "    Source Port: 14617\n"
                       "    Reserved: 9\n"
                       "    Client Key: key\n"},
                  });
}

// Covers the four named build types, the first value past them and the largest byte. The two
// arrays run in parallel, so a new value needs its expected line at the same index.
TEST(ClientGuid, BuildTypes) {
    const char* const names[] = {"Build Type: Unknown", "Build Type: Debug", "Build Type: Internal",
                                 "Build Type: External", "Build Type: 4 [fg=#ff0000]", "Build Type: 255 [fg=#ff0000]"};
    const uint8_t values[] = {0, 1, 2, 3, 4, 255};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // Contents 0x20 announces the build type alone, so a case is 3 bytes long: the 16-bit word
        // and the value.
        runFieldCases([](DisplayNode* root, ChunkQueue& queue) { fieldClientGuid(queue, root, "GUID"); },
                      {{names[i], PayloadBuilder().u16(0x20).u8(values[i]), 3,
                        std::string("  GUID\n    Contents: 0x00000020\n      kHasBuildType\n    ") + names[i] + "\n"}});
    }
}

// A net message header with no flags: the "<zrNetMessage>" node and its one line.
const std::string kEmptyNetHeaderLines = "<zrNetMessage>\n  Contents: 0x00000000\n";

// The zero word after the class id is a net header without optional fields, so the prefix is 6
// bytes long and the class's own fields can be appended directly.
PayloadBuilder netMessage(uint16_t classId) { return PayloadBuilder().u16(classId).u32(0); }

// A complete message with class id and header, ready to be embedded in a stream record. It is
// small and has one visible value, so damage to its end is easy to see.
std::vector<uint8_t> serverReply() {
    return messageStart(0x26F).i32(1).take();
}
const std::string kServerReplyLines = kEmptyHeaderLines + "Reply: Affirm\n";
// Class id, message header and the 4-byte reply value. It must change together with serverReply,
// since the expected size of the stored record is built on it.
constexpr uint64_t kServerReplyBytes = 2 + kEmptyHeaderBytes + 4;

ObjectIdRecord avatarKey() {
    ObjectIdRecord id;
    id.classId = 0x0F4;
    id.number = 5;
    id.name = "Ingrid";
    return id;
}
// Holds only the lines below the key's title, already indented by one level, so each test can put
// its own title, such as "Clone Key" or "Player Key", in front.
const std::string kAvatarKeyBody =
    "  Contents: 0x00000000\n"
    "  Location: 00010020 (Flags: 0000)\n"
    "  Type: zrAvatarMgr\n"
    "  ID: 5\n"
    "  Name: Ingrid\n";

// The same reply is sent once as is and once compressed, and both must give the same message
// lines. The stored record adds 9 bytes to its content, and the final byte of 0 says that no
// delivery time follows.
TEST(NetMessages, GameMessagesStoredAndCompressed) {
    PayloadBuilder stored = netMessage(0x26B);
    appendStreamRecord(stored, serverReply(), false).u8(0);
    PayloadBuilder compressed = netMessage(0x26B);
    appendStreamRecord(compressed, serverReply(), true).u8(1).u32(12).u32(5);
    // The length of compressed data is not written down but derived from the finished payload: the
    // total minus 2 for the class id, 4 for the net header and 9 for the delivery time, which is a
    // presence byte and two 32-bit numbers.
    const uint64_t compressedRecordBytes = compressed.size() - 2 - 4 - 9;
    runCreatableCases({
        {"stored", stored, 2 + 4 + 9 + kServerReplyBytes + 1,
         indented(kEmptyNetHeaderLines, 1) + "  Game Message: zrServerReplyMsg\n" + indented(kServerReplyLines, 2),
         "", "zrNetMsgGameMessage"},
        {"compressed, with a delivery time", compressed, 2 + 4 + compressedRecordBytes + 9,
         indented(kEmptyNetHeaderLines, 1) + "  Game Message: zrServerReplyMsg\n" + indented(kServerReplyLines, 2) +
             "  Delivery Time: 12.5\n",
         "", "zrNetMsgGameMessage"},
    });
}

TEST(NetMessages, UnreadBytesInTheSubstreamEndTheMessage) {
    std::vector<uint8_t> content = serverReply();
    // One byte more than the reply needs. The object itself decodes fully, so its lines are
    // expected in the tree before the error.
    content.push_back(0x42);
    PayloadBuilder bytes = netMessage(0x26B);
    appendStreamRecord(bytes, content, true).u8(0);
    // Class id 0x0201 has no decoder, so the object is reported as unsupported and its five bytes
    // are skipped. As the outer message can go on, the delivery byte is read and the whole payload
    // counts as consumed.
    PayloadBuilder unsupported = netMessage(0x26B);   // skipped to the substream's end: nothing left unread
    appendStreamRecord(unsupported, PayloadBuilder().u16(0x201).zeros(5), false).u8(0);
    PayloadBuilder nestedUnsupported = netMessage(0x26B);   // the rest of the substream is dropped, nothing more
    // Here the unsupported object sits one level further down, as the task inside an outer
    // message. Dropping the rest of the substream must not harm the net message, which still
    // returns its own class name.
    appendStreamRecord(nestedUnsupported, messageStart(0x298).u8(1).u16(0x201).zeros(5), true).u8(0);
    PayloadBuilder tooShort = netMessage(0x26B);   // the object reads past the substream's end
    std::vector<uint8_t> cut = serverReply();
    // Cuts the last byte of the 4-byte reply value. The header lines are still shown, but there is
    // no "Reply" line.
    cut.resize(cut.size() - 1);
    appendStreamRecord(tooShort, cut, false).u8(0);
    // In the two error cases the consumed count is one less than the payload: the stream record
    // has been taken from the outer queue as a whole, but the delivery byte after it is never
    // reached. They also expect no returned class name, unlike the two unsupported cases.
    runCreatableCases({
        {"one byte left", bytes, bytes.size() - 1,
         indented(kEmptyNetHeaderLines, 1) + "  Game Message: zrServerReplyMsg\n" + indented(kServerReplyLines, 2), "",
         "", "Substream parse incomplete"},
        {"unsupported object of the substream's size", unsupported, unsupported.size(),
         indented(kEmptyNetHeaderLines, 1) +
             "  Game Message: zrNodeRefMsg [fg=#ff0000 bold]\n"
             "    Unsupported creatable (0201) [fg=#ff0000 bold]\n",
         "Unsupported creatable (0201)\n", "zrNetMsgGameMessage", "", true},
        {"nested unsupported object: the substream is dropped", nestedUnsupported, nestedUnsupported.size(),
         indented(kEmptyNetHeaderLines, 1) + "  Game Message: zrAvTaskMsg [fg=#ff0000 bold]\n" +
             indented(kEmptyHeaderLines, 2) +
             "    Task: zrNodeRefMsg [fg=#ff0000 bold]\n      Unsupported creatable (0201) [fg=#ff0000 bold]\n",
         "Unsupported creatable (0201)\n", "zrNetMsgGameMessage", "", true},
        {"read past the substream's end", tooShort, tooShort.size() - 1,
         indented(kEmptyNetHeaderLines, 1) + "  Game Message: zrServerReplyMsg\n" +
             indented(kEmptyHeaderLines, 2),
         "", "", "Message incomplete: no more data"},
    });
}

TEST(NetMessages, DirectedGameMessagesWith0And255Receivers) {
    // The embedded creatable is just the class id 0x8000, which stands for a null object and shows
    // as (NULL). With its 2 bytes of content, the stored record comes to 11.
    PayloadBuilder none = netMessage(0x32E);
    appendStreamRecord(none, PayloadBuilder().u16(0x8000), false).u8(0).u8(0);
    PayloadBuilder many = netMessage(0x32E);
    appendStreamRecord(many, PayloadBuilder().u16(0x8000), false).u8(0).u8(255);
    std::string receivers;
    // Tests the largest count that fits the 8-bit field. Each receiver gets a different ID, so a
    // skipped, repeated or misplaced one would change the expected text.
    for (uint32_t i = 0; i < 255; ++i) {
        many.u32(1000 + i);
        receivers += "    " + std::to_string(1000 + i) + "\n";
    }
    const std::string body = "  <zrNetMsgGameMessage>\n" + indented(kEmptyNetHeaderLines, 2) + "    Game Message: (NULL)\n";
    runCreatableCases({
        {"no receivers", none, 2 + 4 + 11 + 1 + 1, body + "  Receivers\n", "", "zrNetMsgGameMessageDirected"},
        {"255 receivers", many, 2 + 4 + 11 + 1 + 1 + 255 * 4, body + "  Receivers\n" + receivers, "",
         "zrNetMsgGameMessageDirected"},
    });
}

// Runs the remaining classes through one list of cases. Payloads with strings or keys are built up
// front, and their consumed count is the builder's own size, meaning that the message must be read
// to its last byte.
TEST(NetMessages, RoomsGroupsMembersAndTheRest) {
    PayloadBuilder rooms = netMessage(0x265).u32(2).u32(0x00010021).u16(0);
    appendCountedString(rooms, "Greenhouse01_District_ab01");
    // The second room has location flags and an empty name, which must still give a "Name: " line
    // with nothing after the space.
    rooms.u32(0x00010022).u16(4);
    appendCountedString(rooms, "");
    const std::string roomLines =
        "Rooms\n"
        "  Room 0\n"
        "    Location: 00010021 (Flags: 0000)\n"
        "    Name: Greenhouse01_District_ab01\n"
        "  Room 1\n"
        "    Location: 00010022 (Flags: 0004)\n"
        "    Name: \n";
    // Zero rooms followed by paging flags 0x09, which are bits 0 and 3. The empty list must take
    // just its 4-byte count, or the flags would be read from the wrong place.
    PayloadBuilder paging = netMessage(0x218).u32(0).u8(0x09);
    // The second group differs from the first in every field. Its flags 0x82 mix the named bit 1
    // with bit 7, which has no name, and its owned byte is 0.
    PayloadBuilder groups = netMessage(0x264).u32(2).u32(0x00010021).u16(0).u8(1).u8(1).u32(7).u16(1).u8(0x82).u8(0);
    // One member, with a 16-bit count and a 32-bit flag word; 0x11 sets bits 0 and 4.
    PayloadBuilder members = netMessage(0x2AE).u16(1).u32(0x11);
    members.bytes(clientGuid(2).data());
    appendObjectId(members, avatarKey());
    // The update has no count: a single member follows the header directly, and the final byte
    // says whether it is added.
    PayloadBuilder update = netMessage(0x2B1).u32(0);
    update.bytes(clientGuid(0).data());
    appendObjectId(update, avatarKey()).u8(1);
    PayloadBuilder clone = netMessage(0x3B3);
    appendStreamRecord(clone, serverReply(), false).u8(0);
    // The booleans run 1, 0, 1, so a loading flag swapped with either neighbour would show.
    appendObjectId(clone, avatarKey()).u8(1).u8(0).u8(1);
    // The unload byte stands before the key here, whereas in the clone message the booleans follow
    // the key.
    PayloadBuilder page = netMessage(0x3B4).u8(1);
    appendObjectId(page, avatarKey());
    // Written from the member's own level; the test indents it by two more to place it under
    // "Members" and "Member 0".
    const std::string memberLines =
        "  Flags: 0x00000011\n"
        "    kWaitingForLinkQuery\n"
        "    kIsServer\n"
        "  Client GUID\n"
        "    Contents: 0x00000002\n"
        "      kHasPlayerId\n"
        "    Player ID: 77\n"
        "  Avatar Key\n" + indented(kAvatarKeyBody, 1);
    runCreatableCases({
        {"game state request", rooms, rooms.size(), indented(kEmptyNetHeaderLines + roomLines, 1), "",
         "zrNetMsgGameStateRequest"},
        {"paging room", paging, 2 + 4 + 4 + 1,
         "  <zrNetMessageRoomsList>\n" + indented(kEmptyNetHeaderLines, 2) + "    Rooms\n" +
             "  Paging Flags: 0x00000009\n    kPagingOut\n    kFinalRoomInAge\n",
         "", "zrNetMsgPagingRoom"},
        {"group owner", groups, groups.size(),
         indented(kEmptyNetHeaderLines, 1) +
             "  Group 0\n"
             "    Location: 00010021 (Flags: 0000)\n"
             "    Flags: 0x00000001\n"
             "      kNetGroupConstant\n"
             "    Owned: True\n"
             "  Group 1\n"
             "    Location: 00000007 (Flags: 0001)\n"
             "    Flags: 0x00000082\n"
             "      kNetGroupLocal\n"
             "      (1<<7)\n"
             "    Owned: False\n",
         "", "zrNetMsgGroupOwner"},
        {"members list request", netMessage(0x2AD), 6, "  <zrNetMessage>\n    Contents: 0x00000000\n", "",
         "zrNetMsgMembersListReq"},
        {"members list", members, members.size(),
         indented(kEmptyNetHeaderLines, 1) + "  Members\n    Member 0\n" + indented(memberLines, 2), "",
         "zrNetMsgMembersList"},
        {"member update", update, update.size(),
         indented(kEmptyNetHeaderLines, 1) +
             "  Member\n"
             "    Flags: 0x00000000\n"
             "    Client GUID\n"
             "      Contents: 0x00000000\n"
             "    Avatar Key\n" + indented(kAvatarKeyBody, 2) + "  Add Member: True\n",
         "", "zrNetMsgMemberUpdate"},
        {"initial age state sent", netMessage(0x2B8).u32(41), 10,
         indented(kEmptyNetHeaderLines, 1) + "  Num States: 41\n", "", "zrNetMsgInitialAgeStateSent"},
        {"relevance regions", netMessage(0x3AC).u32(1).u32(0x5).u32(0), 2 + 4 + 8 + 4,
         indented(kEmptyNetHeaderLines, 1) + "  Regions I Care About\n    0\n    2\n  Regions I Am In\n", "",
         "zrNetMsgRelevanceRegions"},
        {"load clone", clone, clone.size(),
         "  <zrNetMsgGameMessage>\n" + indented(kEmptyNetHeaderLines, 2) + "    Game Message: zrServerReplyMsg\n" +
             indented(kServerReplyLines, 3) + "  Clone Key\n" + indented(kAvatarKeyBody, 1) +
             "  Is Player: True\n  Is Loading: False\n  Initial State: True\n",
         "", "zrNetMsgLoadClone"},
        {"player page", page, page.size(),
         indented(kEmptyNetHeaderLines, 1) + "  Unload: True\n  Player Key\n" + indented(kAvatarKeyBody, 1), "",
         "zrNetMsgPlayerPage"},
    });
}

}  // namespace

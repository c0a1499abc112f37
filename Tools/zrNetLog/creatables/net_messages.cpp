/*
 * Decodes the net message header, client guids and eleven net message classes from a payload queue
 * into display nodes. A class decoder runs its field table through addFields; shared parts such as
 * the header, the rooms list and the game message body are tables or field functions that several
 * classes reuse. Optional fields depend on a flag word that is read first and then matched against
 * a table in wire order. An embedded game message is cut out as a substream and handed to the
 * nested creatable decoder, which must use it up.
 */
#include "creatables/net_messages.h"

#include "creatables/creatable_dispatch.h"
#include "creatables/creatable_fields.h"
#include "creatables/object_keys.h"
#include "creatables/stream_record.h"
#include "protocol/decode_error.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/payload_readers.h"

namespace {

// These names only label the bits. Whether a bit also brings a field is decided by
// kNetMessageHeaderFields, so kNewSDLState is listed when set but reads nothing.
constexpr BitNames kNetMessageBitNames = makeBitNames({
    "kHasTimeSent", "kHasGameMsgReceivers", "kEchoBackToSender", "kRequestP2P", "kAllowTimeOut",
    "kIndirectMember", "kPublicIPClient", "kHasContext", "kAskVaultForGameState", "kHasTransactionID",
    "kNewSDLState", "kInitialAgeStateRequest", "kHasPlayerID", "kUseRelevanceRegions", "kHasAcctUuid",
    "kInterAgeRouting", "kHasVersion", "kIsSystemMessage", "kNeedsReliableSend", "kRouteToAllPlayers",
});

// In wire order, which is not the order of the bits.
constexpr OptionalField kNetMessageHeaderFields[] = {
    {1u << 16, {"Protocol Version: %1.%2", fieldUInt8Pair}},
    {1u << 0, {"Timestamp: %1.%2", fieldUInt32Pair}},
    {1u << 7, {"Context: %1", fieldUInt32}},
    {1u << 9, {"Transaction ID: %1", fieldUInt32}},
    {1u << 12, {"Player ID: %1", fieldUInt32}},
    {1u << 14, {"Account ID: %1", fieldUuid}},
};

constexpr BitNames kClientGuidBitNames = makeBitNames({
    "kHasAcctUuid", "kHasPlayerId", "kHasTempPlayerId", "kHasCCRLevel", "kHasProtectedLogin", "kHasBuildType",
    "kHasPlayerName", "kHasSrcAddr", "kHasSrcPort", "kHasReserved", "kHasClientKey",
});

constexpr const char* kBuildTypeNames[] = {"Unknown", "Debug", "Internal", "External"};
// The names cover 0 to 3; a higher value such as 4 shows as a number in red.
constexpr ValueNames kBuildTypes{0, kBuildTypeNames};

// In wire order: the player name (bit 6) comes before the CCR level (bit 3),
// and either player-id bit announces the one player id.
constexpr OptionalField kClientGuidFields[] = {
    {1u << 0, {"Account UUID: %1", fieldUuid}},
    {1u << 1 | 1u << 2, {"Player ID: %1", fieldUInt32}},
    {1u << 6, {"Player Name: %1", fieldCountedString}},
    {1u << 3, {"CCR Level: %1", fieldUInt8}},
    {1u << 4, {"Protected Login: %1", fieldBool}},
    {1u << 5, {"Build Type: %1", fieldNamed<uint8_t, kBuildTypes>}},
    {1u << 7, {"Source Address: %1.%2.%3.%4", fieldAddress}},
    {1u << 8, {"Source Port: %1", fieldUInt16}},
    {1u << 9, {"Reserved: %1", fieldUInt16}},
    {1u << 10, {"Client Key: %1", fieldCountedString}},
};

constexpr BitNames kGroupBitNames = makeBitNames({"kNetGroupConstant", "kNetGroupLocal"});
constexpr BitNames kMemberBitNames = makeBitNames({
    "kWaitingForLinkQuery", "kIndirectMember", "kRequestP2P", "kWaitingForChallengeResponse", "kIsServer",
    "kAllowTimeOut",
});
constexpr BitNames kPagingBitNames = makeBitNames({"kPagingOut", "kResetList", "kRequestState", "kFinalRoomInAge"});

constexpr FieldSpec kRoomFields[] = {
    {"Location", fieldLocation},
    {"Name: %1", fieldCountedString},
};

// The count is read before the heading is added, so the heading appears only once the count has
// been read. An empty list still shows "Rooms" without children.
void fieldRooms(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    const uint32_t count = readUInt32(queue);
    addIndexedGroups(queue, addNode(parent, QString::fromLatin1(heading)), count, "Room %1", kRoomFields);
}

constexpr FieldSpec kGroupFields[] = {
    {"Location", fieldLocation},
    {"Flags", fieldFlags<uint8_t, kGroupBitNames>},
    {"Owned: %1", fieldBool},
};

// The groups hang straight under the object node; the count has no line.
void fieldGroups(ChunkQueue& queue, DisplayNode* parent, const char* format) {
    // The field's text serves here as the format for the group titles, "Group 0", "Group 1" and so
    // on, not as a heading.
    addIndexedGroups(queue, parent, readUInt32(queue), format, kGroupFields);
}

// Shared by the members list, which repeats it under "Member 0" and onward, and by the member
// update, which shows it once. A change here affects both classes.
constexpr FieldSpec kMemberFields[] = {
    {"Flags", fieldFlags<uint32_t, kMemberBitNames>},
    {"Client GUID", fieldClientGuid},
    {"Avatar Key", fieldObjectId},
};

void fieldMembers(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    // This count has 16 bits, while rooms and groups use 32 and the player receivers 8. Reading
    // the wrong width would misplace the first member.
    const uint16_t count = readUInt16(queue);
    addIndexedGroups(queue, addNode(parent, QString::fromLatin1(heading)), count, "Member %1", kMemberFields);
}

// A uint8 count, then that many uint32 player ids.
void fieldPlayerReceivers(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    const uint8_t count = readUInt8(queue);
    DisplayNode* receivers = addNode(parent, QString::fromLatin1(heading));
    // The 8-bit counter cannot wrap before the loop ends: with the largest count, 255, the last
    // pass has i at 254 and the next test compares 255 with 255.
    for (uint8_t i = 0; i < count; ++i) addNode(receivers, QString::number(readUInt32(queue)));
}

// Used in two ways: the game state request shows these fields straight under the object node,
// while the paging room wraps them in a "<zrNetMessageRoomsList>" node.
constexpr FieldSpec kRoomsListBodyFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Rooms", fieldRooms},
};

// The delivery time lies outside the stream record, so it is read from the outer queue after the
// embedded message. It starts with a presence byte: a 0 gives no line, a 1 is followed by two
// 32-bit numbers, so 12 and 5 show as 12.5.
constexpr FieldSpec kGameMessageBodyFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Game Message: %1", fieldStreamedCreatable},
    {"Delivery Time: %1.%2", fieldOptionalUInt32Pair},
};

constexpr FieldSpec kPagingRoomFields[] = {
    {"<zrNetMessageRoomsList>", fieldGroup<kRoomsListBodyFields>},
    {"Paging Flags", fieldFlags<uint8_t, kPagingBitNames>},
};
constexpr FieldSpec kGroupOwnerFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Group %1", fieldGroups},
};
constexpr FieldSpec kMembersListFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Members", fieldMembers},
};
constexpr FieldSpec kMemberUpdateFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Member", fieldGroup<kMemberFields>},
    {"Add Member: %1", fieldBool},
};
constexpr FieldSpec kInitialAgeStateSentFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Num States: %1", fieldUInt32},
};
// The receivers come after the whole game message body, delivery time included. The body is nested
// in a node of its own, so its header sits one level deeper than in a plain game message.
constexpr FieldSpec kGameMessageDirectedFields[] = {
    {"<zrNetMsgGameMessage>", fieldGroup<kGameMessageBodyFields>},
    {"Receivers", fieldPlayerReceivers},
};
// Each bit vector carries its own word count. One word of 0x5 lists the regions 0 and 2, and a
// count of zero leaves the heading empty.
constexpr FieldSpec kRelevanceRegionsFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Regions I Care About", fieldBitVector},
    {"Regions I Am In", fieldBitVector},
};
// The clone key and the three booleans belong to the net message itself and follow the embedded
// message; they are not part of its substream.
constexpr FieldSpec kLoadCloneFields[] = {
    {"<zrNetMsgGameMessage>", fieldGroup<kGameMessageBodyFields>},
    {"Clone Key", fieldObjectId},
    {"Is Player: %1", fieldBool},
    {"Is Loading: %1", fieldBool},
    {"Initial State: %1", fieldBool},
};
constexpr FieldSpec kPlayerPageFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Unload: %1", fieldBool},
    {"Player Key", fieldObjectId},
};

}  // namespace

// The flag word must come first, since it decides which fields exist. For 0x00010001 the version
// takes 2 bytes and the time stamp 8, which makes 14 with the word itself. The version is read
// first although its bit is the higher one.
void decodeNetMessageHeader(DisplayNode* node, ChunkQueue& queue) {
    const uint32_t flags = readUInt32(queue);
    addFlagsNode(node, QStringLiteral("Contents"), flags, kNetMessageBitNames);
    addPresentFields(queue, node, flags, kNetMessageHeaderFields);
}

void fieldNetMessageHeader(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    decodeNetMessageHeader(addNode(parent, QString::fromLatin1(heading)), queue);
}

void fieldClientGuid(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    DisplayNode* node = addNode(parent, QString::fromLatin1(label));
    // The contents word has 16 bits here, unlike the 32-bit word of the net message header, though
    // both are shown with eight hex digits.
    const uint16_t contents = readUInt16(queue);
    addFlagsNode(node, QStringLiteral("Contents"), contents, kClientGuidBitNames);
    addPresentFields(queue, node, contents, kClientGuidFields);
}

// Takes the whole record from the outer queue first, then decodes from the substream alone. The
// embedded object therefore cannot read into the fields that follow the record, such as the
// delivery time. The callback builds the node's title from the class name, as in "Game Message:
// zrServerReplyMsg".
void fieldStreamedCreatable(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    Substream substream = readStreamRecord(queue);
    decodeNestedCreatable(parent, substream.queue(), substream.queue().remaining(),
                          [label](const QString& name) { return fillText(label, name); });
    // An unsupported object is skipped to the end of the substream and passes this check. Bytes
    // left by a decoded object mean that its layout did not match, and the error ends the message
    // before the delivery time is read.
    if (substream.queue().remaining() > 0) throw DecodeError("Substream parse incomplete");
}

void decodeNetMsgPagingRoom(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kPagingRoomFields); }
void decodeNetMsgGroupOwner(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kGroupOwnerFields); }
// Needs no table of its own, because the message consists of just the net header and the rooms.
void decodeNetMsgGameStateRequest(DisplayNode* node, ChunkQueue& queue) {
    addFields(queue, node, kRoomsListBodyFields);
}
void decodeNetMsgGameMessage(DisplayNode* node, ChunkQueue& queue) {
    addFields(queue, node, kGameMessageBodyFields);
}
void decodeNetMsgMembersList(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kMembersListFields); }
void decodeNetMsgMemberUpdate(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kMemberUpdateFields); }
void decodeNetMsgInitialAgeStateSent(DisplayNode* node, ChunkQueue& queue) {
    addFields(queue, node, kInitialAgeStateSentFields);
}
void decodeNetMsgGameMessageDirected(DisplayNode* node, ChunkQueue& queue) {
    addFields(queue, node, kGameMessageDirectedFields);
}
void decodeNetMsgRelevanceRegions(DisplayNode* node, ChunkQueue& queue) {
    addFields(queue, node, kRelevanceRegionsFields);
}
void decodeNetMsgLoadClone(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kLoadCloneFields); }
void decodeNetMsgPlayerPage(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kPlayerPageFields); }

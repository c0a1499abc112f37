/*
 * Decodes five message classes into display nodes by running tables of field specs over the
 * payload queue. Each decoder passes its table to addFields, which takes the entries in order, so
 * the tables are written in wire order and start with the shared message header. The names for
 * enumerated values and flag bits sit in constexpr tables that the field functions look up. The
 * queue position is the only state that passes from one field to the next, so an entry of the
 * wrong width would shift every field after it.
 */
#include "creatables/general_messages.h"

#include "creatables/creatable_fields.h"
#include "creatables/message_header.h"
#include "creatables/notify_events.h"
#include "creatables/object_keys.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/payload_readers.h"

namespace {

constexpr const char* kReplyNames[] = {"Invalid", "Deny", "Affirm"};
// The -1 is the value of the first name, so -1 shows as Invalid, 0 as Deny and 1 as Affirm. A name
// added at the front would need a lower first value.
constexpr ValueNames kReplyValues{-1, kReplyNames};

constexpr const char* kNotifyTypeNames[] = {
    "Activator", "Var Notification", "Notify Self", "Responder Fast Fwd", "Responder State Change"};
// The third argument replaces the plain number for values past the last name: type 7 shows as
// "Type: 7 (Unknown)", and decoding still goes on with the state.
constexpr ValueNames kNotifyTypes{0, kNotifyTypeNames, "Type: %1 (Unknown)"};

constexpr const char* kInterfaceCommandNames[] = {
    "kAddInterface", "kRemoveInterface", "kEnableClickables", "kDisableClickables", "kSetOfferBookMode",
    "kClearOfferBookMode", "kNotifyOfferAccepted", "kNotifyOfferRejected", "kNotifyOfferCompleted",
    "kDisableAvatarClickable", "kEnableAvatarClickable", "kGUIDisableAvatarClickable", "kGUIEnableAvatarClickable",
    "kSetShareSpawnPoint", "kSetShareAgeInstanceGuid",
};
// Names are found by position, so a command's place in the list is its wire value: 0 is
// kAddInterface and 14 is kSetShareAgeInstanceGuid.
constexpr ValueNames kInterfaceCommands{0, kInterfaceCommandNames};

constexpr const char* kKICommandNames[] = {
    "kHACKChatMsg", "kEnterChatMode", "kSetChatFadeDelay", "kSetTextChatAdminMode", "kDisableKIandBB",
    "kEnableKIandBB", "kYesNoDialog", "kAddPlayerDevice", "kRemovePlayerDevice", "kUpgradeKILevel",
    "kDowngradeKILevel", "kRateIt", "kSetPrivateChatChannel", "kUnsetPrivateChatChannel", "kStartBookAlert",
    "kMiniBigKIToggle", "kKIPutAway", "kChatAreaPageUp", "kChatAreaPageDown", "kChatAreaGoToBegin",
    "kChatAreaGoToEnd", "kKITakePicture", "kKICreateJournalNote", "kKIToggleFade", "kKIToggleFadeEnable",
    "kKIChatStatusMsg", "kKILocalChatStatusMsg", "kKIUpSizeFont", "kKIDownSizeFont", "kKIOpenKeeperBook",
    "kKIOpenKI", "kKIShowCCRHelp", "kKICreateMarker", "kKICreateMarkerFolder", "kKILocalChatErrorMsg",
    "kKIPhasedAllOn", "kKIPhasedAllOff", "kKIOKDialog", "kDisableKeeperBook", "kEnableKeeperBook",
    "kQuitDialog", "kTempDisableKIandBB", "kTempEnableKIandBB", "kDisableEntireKeeperBook",
    "kEnableEntireKeeperBook", "kKIOKDialogNoQuit", "kGZUpdated", "kGZInRange", "kGZOutRange",
    "kUpgradeKIMarkerLevel", "kKIShowMiniKI", "kGZFlashUpdate", "kStartJournalAlert", "kAddJournalBook",
    "kRemoveJournalBook", "kKIOpenJournalBook", "kMGStartCGZGame", "kMGStopCGZGame", "kKICreateMarkerNode",
    "kStartKIAlert", "kUpdatePelletScore", "kFriendInviteSent", "kRegisterImager", "kNoCommand",
};
// The names are matched by position, so a lost or doubled entry would mislabel every command after
// it. The check catches a wrong count, but not two names that were swapped.
static_assert(std::size(kKICommandNames) == 64);
constexpr ValueNames kKICommands{0, kKICommandNames};

// Bits 8 to 15 of the KI flags are the channel, shown on a line of their own.
constexpr uint32_t kKIChannelMask = 0x0000FF00;
// A null entry keeps the numeric form, so bit 6 shows as (1<<6). The entries for bits 8 to 15 are
// only placeholders, because fieldKIFlags clears those bits before the names are looked up.
constexpr BitNames kKIFlagBitNames = makeBitNames({
    "kPrivateMsg", "kAdminMsg", "kDead", "kUNUSED1", "kStatusMsg", "kNeighborMsg", nullptr, nullptr,
    "", "", "", "", "", "", "", "",
});

// Reads one word and shows it as two sibling nodes. For 0x301 the flags node gets 0x00000001 and
// the channel line gets 0x300 >> 8, which is 3.
void fieldKIFlags(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    const uint32_t flags = readUInt32(queue);
    addFlagsNode(parent, QString::fromLatin1(label), flags & ~kKIChannelMask, kKIFlagBitNames);
    addNode(parent, fillText("Channel: %1", QString::number((flags & kKIChannelMask) >> 8)));
}

// The heading node is added before the count is read, so a message with zero events still shows an
// empty "Events" node.
void fieldNotifyEvents(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    DisplayNode* events = addNode(parent, QString::fromLatin1(heading));
    const uint32_t count = readUInt32(queue);
    // No event length is read here, so decodeNotifyEvent has to consume exactly its own event for
    // the next one to start at the right byte.
    for (uint32_t i = 0; i < count; ++i) decodeNotifyEvent(addNode(events, fillText("Event %1", QString::number(i))), queue);
}

constexpr FieldSpec kServerReplyMsgFields[] = {
    {"<zrMessage>", fieldMessageHeader},
    {"Reply: %1", fieldNamed<int32_t, kReplyValues>},
};

constexpr FieldSpec kNotifyMsgFields[] = {
    {"<zrMessage>", fieldMessageHeader},
    {"Type: %1", fieldNamed<uint32_t, kNotifyTypes>},
    {"State: %1", fieldFloat},
    {"ID: %1", fieldUInt32},
    {"Events", fieldNotifyEvents},
};

// The effects word is labelled as ignored but must still be read, because the animation key
// follows it.
constexpr FieldSpec kLinkEffectsTriggerMsgFields[] = {
    {"<zrMessage>", fieldMessageHeader},
    {"Invisibility Level: %1", fieldUInt32},
    {"Leaving: %1", fieldBool},
    {"Link Key", fieldKey},
    {"Effects (Ignored): 0x%1", fieldHex8},
    {"Animation Key", fieldKey},
};

constexpr FieldSpec kInputIfaceMgrMsgFields[] = {
    {"<zrMessage>", fieldMessageHeader},
    {"Command: %1", fieldNamed<uint8_t, kInterfaceCommands>},
    {"Page ID: 0x%1", fieldHex8},
    {"Age Name: %1", fieldSafeString},
    {"Age Filename: %1", fieldSafeString},
    {"Spawn Point: %1", fieldSafeString},
    {"Avatar", fieldKey},
};

// The layout is the same for all commands, so an unknown command number does not disturb the later
// fields. The user name is a narrow string and the text is a wide one; they need different
// readers.
constexpr FieldSpec kKIMsgFields[] = {
    {"<zrMessage>", fieldMessageHeader},
    {"Command: %1", fieldNamed<uint8_t, kKICommands>},
    {"User: %1", fieldSafeString},
    {"Player ID: %1", fieldUInt32},
    {"String: %1", fieldWideSafeString},
    {"Flags", fieldKIFlags},
    {"Delay: %1", fieldFloat},
    {"Value: %1", fieldInt32},
};

}  // namespace

// The tables have no entry for the class id, so the queue must already stand behind it when one of
// these decoders is called.
void decodeServerReplyMsg(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kServerReplyMsgFields); }
void decodeNotifyMsg(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kNotifyMsgFields); }
void decodeLinkEffectsTriggerMsg(DisplayNode* node, ChunkQueue& queue) {
    addFields(queue, node, kLinkEffectsTriggerMsgFields);
}
void decodeInputIfaceMgrMsg(DisplayNode* node, ChunkQueue& queue) {
    addFields(queue, node, kInputIfaceMgrMsgFields);
}
void decodeKIMsg(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kKIMsgFields); }

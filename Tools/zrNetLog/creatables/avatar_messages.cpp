#include "creatables/avatar_messages.h"
#include "protocol/display_nodes.h"

#include "creatables/creatable_dispatch.h"
#include "creatables/creatable_fields.h"
#include "creatables/message_header.h"
#include "creatables/object_keys.h"
#include "protocol/fields.h"

namespace {

constexpr BitNames kInputStateBitNames = makeBitNames({
    "Move Forward", "Move Backward", "Rotate Left", "Rotate Right", "Strafe Left", "Strafe Right", "Always Run",
    "Jump", "Consumable Jump", "Fast Modifier", "Strafe Modifier", "Ladder Inverted",
});

constexpr const char* kBrainGenericMsgTypeNames[] = {"kNextStage", "kPrevStage", "kGotoStage", "kSetLoopCount"};
constexpr ValueNames kBrainGenericMsgTypes{0, kBrainGenericMsgTypeNames};

constexpr FieldSpec kAvTaskMsgFields[] = {
    {"<zrMessage>", fieldMessageHeader},
    {"Task: %1", fieldOptionalCreatable},
};

constexpr FieldSpec kAvatarInputStateMsgFields[] = {
    {"<zrMessage>", fieldMessageHeader},
    {"State", fieldFlags<uint16_t, kInputStateBitNames>},
};

// Every field is present whatever the type.
constexpr FieldSpec kAvBrainGenericMsgFields[] = {
    {"<zrMessage>", fieldMessageHeader},
    {"Type: %1", fieldNamed<uint32_t, kBrainGenericMsgTypes>},
    {"Stage: %1", fieldInt32},
    {"Set Time: %1", fieldBool},
    {"New Time: %1", fieldFloat},
    {"Set Direction: %1", fieldBool},
    {"New Direction: %1", fieldBool},
    {"Transition Time: %1", fieldFloat},
};

// The clone-loading message is decoded only as the first part of an avatar-loading message.
constexpr FieldSpec kLoadCloneMsgFields[] = {
    {"<zrMessage>", fieldMessageHeader},
    {"Clone Key", fieldKey},
    {"Requestor", fieldKey},
    {"Origin Player ID: %1", fieldUInt32},
    {"User Data: %1", fieldUInt32},
    {"Message Valid: %1", fieldBool},
    {"Is Loading: %1", fieldBool},
    {"Trigger Message: %1", fieldCreatable},
};

constexpr FieldSpec kLoadAvatarMsgFields[] = {
    {"<zrLoadCloneMsg>", fieldGroup<kLoadCloneMsgFields>},
    {"Is Player: %1", fieldBool},
    {"Spawn Point", fieldKey},
    {"Initial Task: %1", fieldOptionalCreatable},
    {"User String: %1", fieldSafeString},
};

}  // namespace

void decodeAvTaskMsg(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kAvTaskMsgFields); }
void decodeAvatarInputStateMsg(DisplayNode* node, ChunkQueue& queue) {
    addFields(queue, node, kAvatarInputStateMsgFields);
}
void decodeAvBrainGenericMsg(DisplayNode* node, ChunkQueue& queue) {
    addFields(queue, node, kAvBrainGenericMsgFields);
}
void decodeLoadAvatarMsg(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kLoadAvatarMsgFields); }

#include "creatables/avatar_brains.h"

#include "creatables/creatable_dispatch.h"
#include "creatables/creatable_fields.h"
#include "creatables/object_keys.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/payload_readers.h"

namespace {

constexpr const char* kBrainTypeNames[] = {"kGeneric", "kLadder", "kSit", "kSitOnGround", "kEmote", "kAFK",
                                           "kNonGeneric"};
constexpr ValueNames kBrainTypes{0, kBrainTypeNames};
constexpr BitNames kExitBitNames = makeBitNames({"kExitAnyTask", "kExitNewBrain", "kExitAnyInput"});
constexpr const char* kModeNames[] = {"kEntering", "kNormal", "kFadingIn", "kFadingOut", "kExit", "kAbort"};
constexpr ValueNames kModes{1, kModeNames};   // the mode counts from 1
constexpr const char* kMoveModeNames[] = {"kMoveAbsolute", "kMoveRelative", "kMoveNormal", "kMoveStandstill"};
constexpr ValueNames kMoveModes{0, kMoveModeNames};
constexpr const char* kBodyUsageNames[] = {"kBodyUnknown", "kBodyUpper", "kBodyFull", "kBodyLower"};
constexpr ValueNames kBodyUsages{0, kBodyUsageNames};
constexpr BitNames kStageNotifyBitNames = makeBitNames({"kNotifyEnter", "kNotifyLoop", "kNotifyAdvance",
                                                        "kNotifyRegress"});
constexpr const char* kForwardBackTypeNames[] = {"kNone", "kKey", "kAuto"};
constexpr ValueNames kForwardBackTypes{0, kForwardBackTypeNames};
constexpr const char* kAdvanceRegressTypeNames[] = {"kNone", "kOnMove", "kAuto", "kOnAnyKey"};
constexpr ValueNames kAdvanceRegressTypes{0, kAdvanceRegressTypeNames};

constexpr FieldSpec kArmatureBrainFields[] = {
    {"Ignored: %1", fieldUInt32},
    {"Ignored Key", fieldOptionalKey},
    {"Ignored: %1", fieldUInt32},
    {"Ignored: %1", fieldFloat},
    {"Ignored: %1", fieldDouble},
};

constexpr FieldSpec kStageStateFields[] = {
    {"Local Time: %1", fieldFloat},
    {"Length: %1", fieldFloat},
    {"Current Loop: %1", fieldInt32},
    {"Attached: %1", fieldBool},
};

// Each stage is a creatable followed by its state, both under the stage's node.
void fieldStages(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    DisplayNode* stages = addNode(parent, QString::fromLatin1(heading));
    const uint32_t count = readUInt32(queue);
    for (uint32_t i = 0; i < count; ++i) {
        DisplayNode* stage = decodeNestedCreatable(stages, queue, 0, [i](const QString& name) {
            return fillText("Stage %1: %2", QString::number(i), name);
        });
        addFields(queue, stage, kStageStateFields);
    }
}

constexpr FieldSpec kAvBrainHumanFields[] = {
    {"<zrArmatureBrain>", fieldGroup<kArmatureBrainFields>},
    {"Is Custom Avatar: %1", fieldBool},
};

constexpr FieldSpec kAvBrainGenericFields[] = {
    {"<zrArmatureBrain>", fieldGroup<kArmatureBrainFields>},
    {"Stages", fieldStages},
    {"Current Stage: %1", fieldInt32},
    {"Type: %1", fieldNamed<uint32_t, kBrainTypes>},
    {"Exit Flags", fieldFlags<uint32_t, kExitBitNames>},
    {"Mode: %1", fieldNamed<uint8_t, kModes>},
    {"Forward: %1", fieldBool},
    {"Start Message: %1", fieldOptionalCreatable},
    {"End Message: %1", fieldOptionalCreatable},
    {"Fade In: %1", fieldFloat},
    {"Fade Out: %1", fieldFloat},
    {"Move Mode: %1", fieldNamed<uint8_t, kMoveModes>},
    {"Body Usage: %1", fieldNamed<uint8_t, kBodyUsages>},
    {"Recipient", fieldKey},
};

constexpr FieldSpec kAnimStageFields[] = {
    {"Anim Name: %1", fieldSafeString},
    {"Notify Type", fieldFlags<uint8_t, kStageNotifyBitNames>},
    {"Forward Type: %1", fieldNamed<uint32_t, kForwardBackTypes>},
    {"Back Type: %1", fieldNamed<uint32_t, kForwardBackTypes>},
    {"Advance Type: %1", fieldNamed<uint32_t, kAdvanceRegressTypes>},
    {"Regress Type: %1", fieldNamed<uint32_t, kAdvanceRegressTypes>},
    {"Loops: %1", fieldInt32},
    {"Do Advance: %1", fieldBool},
    {"Advance To: %1", fieldInt32},
    {"Do Regress: %1", fieldBool},
    {"Regress To: %1", fieldInt32},
};

constexpr FieldSpec kAvAnimTaskFields[] = {
    {"Animation Name: %1", fieldSafeString},
    {"Initial Blend: %1", fieldFloat},
    {"Target Blend: %1", fieldFloat},
    {"Fade Speed: %1", fieldFloat},
    {"Set Time: %1", fieldFloat},
    {"Start: %1", fieldBool},
    {"Loop: %1", fieldBool},
    {"Attach: %1", fieldBool},
};

constexpr FieldSpec kAnimMarkerTaskFields[] = {
    {"Animation Name: %1", fieldSafeString},
    {"Marker Name: %1", fieldSafeString},
};

constexpr FieldSpec kAvTaskBrainFields[] = {
    {"Brain: %1", fieldCreatable},
};

}  // namespace

void decodeArmatureBrain(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kArmatureBrainFields); }
void decodeAvBrainHuman(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kAvBrainHumanFields); }
void decodeAvBrainGeneric(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kAvBrainGenericFields); }
void decodeAnimStage(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kAnimStageFields); }
void decodeAvAnimTask(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kAvAnimTaskFields); }
void decodeAnimMarkerTask(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kAnimMarkerTaskFields); }
void decodeAvTaskBrain(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kAvTaskBrainFields); }

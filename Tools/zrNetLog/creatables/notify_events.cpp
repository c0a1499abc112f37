#include "creatables/notify_events.h"

#include "diagnostics/debug_channel.h"
#include "creatables/creatable_fields.h"
#include "creatables/object_keys.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/payload_readers.h"

namespace {

// Three floats x, y, z.
void fieldPoint3(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    const float x = readFloat(queue);
    const float y = readFloat(queue);
    const float z = readFloat(queue);
    addNode(parent, fillText(text, realText(x), realText(y), realText(z)));
}

constexpr FieldSpec kCollisionFields[] = {{"Enter: %1", fieldBool}, {"Hitter", fieldKey}, {"Hittee", fieldKey}};
constexpr FieldSpec kPickedFields[] = {
    {"Picker", fieldKey}, {"Picked", fieldKey}, {"Enabled: %1", fieldBool}, {"Hit Point: (%1, %2, %3)", fieldPoint3}};
constexpr FieldSpec kControlKeyFields[] = {{"Key: %1", fieldInt32}, {"Down: %1", fieldBool}};
constexpr FieldSpec kVariableFields[] = {
    {"Name: %1", fieldSafeString}, {"Type: %1", fieldUInt32}, {"Number: %1", fieldFloat}, {"Key", fieldKey}};
constexpr FieldSpec kFacingFields[] = {
    {"Facer", fieldKey}, {"Facee", fieldKey}, {"Dot: %1", fieldFloat}, {"Enabled: %1", fieldBool}};
constexpr FieldSpec kContainedFields[] = {{"Container", fieldKey}, {"Containee", fieldKey}, {"Entering: %1", fieldBool}};
constexpr FieldSpec kActivateFields[] = {{"Active: %1", fieldBool}, {"Activate: %1", fieldBool}};
constexpr FieldSpec kCallbackFields[] = {{"Type: %1", fieldInt32}};
constexpr FieldSpec kResponderStateFields[] = {{"State: %1", fieldInt32}};
constexpr FieldSpec kMultiStageFields[] = {{"Stage: %1", fieldUInt32}, {"Event: %1", fieldUInt32}, {"Avatar", fieldKey}};
constexpr FieldSpec kSpawnedFields[] = {{"Spawner", fieldKey}, {"Spawnee", fieldKey}};
constexpr FieldSpec kCoopFields[] = {{"ID: %1", fieldUInt32}, {"Serial: %1", fieldUInt16}};
constexpr FieldSpec kOfferLinkBookFields[] = {
    {"Offerer", fieldKey}, {"Target Age: %1", fieldUInt32}, {"Offeree: %1", fieldUInt32}};
constexpr FieldSpec kBookFields[] = {{"Event: %1", fieldUInt32}, {"Link ID: %1", fieldUInt32}};
constexpr FieldSpec kClimbingBlockerHitFields[] = {{"Blocker", fieldKey}};

struct EventLayout {
    const char* name;
    bool supported;
    std::span<const FieldSpec> fields;
};

// By event type.
constexpr EventLayout kEventLayouts[] = {
    {"Invalid", false, {}},
    {"Collision", true, kCollisionFields},
    {"Picked", true, kPickedFields},
    {"ControlKey", true, kControlKeyFields},
    {"Variable", true, kVariableFields},
    {"Facing", true, kFacingFields},
    {"Contained", true, kContainedFields},
    {"Activate", true, kActivateFields},
    {"Callback", true, kCallbackFields},
    {"ResponderState", true, kResponderStateFields},
    {"MultiStage", true, kMultiStageFields},
    {"Spawned", true, kSpawnedFields},
    {"ClickDrag", true, {}},
    {"Coop", true, kCoopFields},
    {"OfferLinkBook", true, kOfferLinkBookFields},
    {"Book", true, kBookFields},
    {"ClimbingBlockerHit", true, kClimbingBlockerHitFields},
    {"None", true, {}},
};

}  // namespace

void decodeNotifyEvent(DisplayNode* eventNode, ChunkQueue& queue) {
    const uint32_t type = readUInt32(queue);
    if (type < std::size(kEventLayouts)) {
        addNode(eventNode, fillText("Type: %1", QString::fromLatin1(kEventLayouts[type].name)));
        if (kEventLayouts[type].supported) {
            addFields(queue, eventNode, kEventLayouts[type].fields);
            return;
        }
    } else {
        setForeground(addNode(eventNode, fillText("Type: %1 (Unknown)", QString::number(type))), kErrorColour);
    }
    // The fields of an unknown event cannot be skipped: their size is unknown.
    const QString text = fillText("Unsupported proEventData type (%1)", QString::number(type));
    addNode(eventNode, text);
    markMessageBad(eventNode);
    debugChannel((text + QLatin1Char('\n')).toStdString());
}

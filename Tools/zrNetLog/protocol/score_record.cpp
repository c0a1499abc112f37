/*
 * Decodes one score record into display nodes. The score id is read first and names the parent
 * node; the field table then drives the rest, its order being the wire order. Only the game type
 * needs a reader of its own, to turn the number into a name.
 */
#include "protocol/score_record.h"

#include "protocol/auth_fields.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/payload_readers.h"

namespace {

constexpr const char* kGameTypeNames[] = {"Fixed", "Accumulative", "Accumulative (Allow Negative)"};

void fieldGameType(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    const uint32_t gameType = readUInt32(queue);
    // Type 2 is the last with a name; 3 is shown as "3" in the error colour.
    if (gameType < std::size(kGameTypeNames)) {
        addNode(parent, fillText(text, QString::fromLatin1(kGameTypeNames[gameType])));
        return;
    }
    setForeground(addNode(parent, fillText(text, QString::number(gameType))), kErrorColour);
}

constexpr FieldSpec kScoreFields[] = {
    {"Owner: %1", fieldUInt32},
    {"Created Time: %1", fieldUInt32},
    {"Game Type: %1", fieldGameType},
    {"Value: %1", fieldInt32},
    {"Game Name: %1", fieldSizedWideString},
};

}  // namespace

void fieldScore(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    DisplayNode* score = addNode(parent, fillText(text, QString::number(readUInt32(queue))));
    addFields(queue, score, kScoreFields);
}

#include "protocol/capability_set.h"

#include "protocol/display_nodes.h"
#include "protocol/payload_readers.h"

namespace {

constexpr const char* kCapabilityNames[] = {
    "kCapsScoreLeaderBoards", "kCapsGameMgrBlueSpiral", "kCapsGameMgrClimbingWall", "kCapsGameMgrHeek",
    "kCapsGameMgrMarker", "kCapsGameMgrTTT", "kCapsGameMgrVarSync",
};

constexpr uint32_t kBitsPerWord = 32;

}  // namespace

QString capabilityName(uint64_t capability) {
    if (capability < std::size(kCapabilityNames)) return QString::fromLatin1(kCapabilityNames[capability]);
    return fillText("<Unknown cap %1>", QString::number(capability));
}

void decodeCapabilitySet(DisplayNode* parent, ChunkQueue& queue) {
    const uint32_t wordCount = readUInt32(queue);
    for (uint32_t word = 0; word < wordCount; ++word) {
        const uint32_t bits = readUInt32(queue);
        for (uint32_t bit = 0; bit < kBitsPerWord; ++bit)
            if ((bits >> bit & 1) != 0) addNode(parent, capabilityName(uint64_t(word) * kBitsPerWord + bit));
    }
}

void fieldCapabilities(ChunkQueue& queue, DisplayNode* parent, const char*) {
    readUInt32(queue);
    decodeCapabilitySet(parent, queue);
}

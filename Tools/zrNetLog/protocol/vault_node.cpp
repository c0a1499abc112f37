/*
 * Decodes a vault node, whose 64-bit mask says which fields are present, into display nodes. The
 * bit number is the index into a table of field readers, and the set bits are walked upwards
 * because the fields lie on the wire in that order. Each reader consumes its own bytes, so a wrong
 * kind in the table misplaces every field after it.
 */
#include "protocol/vault_node.h"

#include "diagnostics/debug_channel.h"
#include "protocol/auth_fields.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/payload_readers.h"

namespace {

// Indexed by the node type; the bracketed entries hold the places of 8 to 20, so that Folder stays
// at 22.
constexpr const char* kVaultNodeTypeNames[] = {
    "Invalid", "VNodeMgrLow", "Player", "Age", "GameServer", "Admin", "VaultServer", "CCR",
    "<8>", "<9>", "<10>", "<11>", "<12>", "<13>", "<14>", "<15>", "<16>", "<17>", "<18>", "<19>", "<20>",
    "VNodeMgrHigh", "Folder", "PlayerInfo", "System", "Image", "TextNote", "SDL", "AgeLink", "Chronicle",
    "PlayerInfoList", "UNUSED (31)", "Marker", "AgeInfo", "AgeInfoList", "MarkerList",
};
static_assert(std::size(kVaultNodeTypeNames) == 36);

void fieldNodeType(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    addNode(parent, fillText(text, vaultNodeTypeText(readUInt32(queue))));
}

// The generic fields of a vault node, by mask bit.
constexpr FieldSpec kVaultNodeFields[] = {
    {"Node ID: %1", fieldUInt32},                  //  0
    {"Create Time: %1", fieldUInt32},              //  1
    {"Modify Time: %1", fieldUInt32},              //  2
    {"Create Age Name: %1", fieldSizedWideString}, //  3
    {"Create Age UUID: %1", fieldUuid},            //  4
    {"Creator UUID: %1", fieldUuid},               //  5
    {"Modify Time: %1", fieldUInt32},              //  6, shown like bit 2
    {"Node Type: %1", fieldNodeType},              //  7
    {"Int32_1: %1", fieldInt32},                   //  8
    {"Int32_2: %1", fieldInt32},
    {"Int32_3: %1", fieldInt32},
    {"Int32_4: %1", fieldInt32},
    {"UInt32_1: %1", fieldUInt32},                 // 12
    {"UInt32_2: %1", fieldUInt32},
    {"UInt32_3: %1", fieldUInt32},
    {"UInt32_4: %1", fieldUInt32},
    {"Uuid_1: %1", fieldUuid},                     // 16
    {"Uuid_2: %1", fieldUuid},
    {"Uuid_3: %1", fieldUuid},
    {"Uuid_4: %1", fieldUuid},
    {"String64_1: %1", fieldSizedWideString},      // 20
    {"String64_2: %1", fieldSizedWideString},
    {"String64_3: %1", fieldSizedWideString},
    {"String64_4: %1", fieldSizedWideString},
    {"String64_5: %1", fieldSizedWideString},
    {"String64_6: %1", fieldSizedWideString},
    {"IString64_1: %1", fieldSizedWideString},     // 26
    {"IString64_2: %1", fieldSizedWideString},
    {"Text_1: %1", fieldSizedWideString},          // 28
    {"Text_2: %1", fieldSizedWideString},
    {"Blob_1: %1 bytes", fieldBlob},               // 30
    {"Blob_2: %1 bytes", fieldBlob},
};
// The check for invalid bits starts at bit 32, so the table must end at 31; with fewer entries a
// bit would be neither decoded nor reported.
static_assert(std::size(kVaultNodeFields) == 32);

// The size is only compared with 8; the node's end follows from its mask.
constexpr uint32_t kSmallestNodeSize = 8;

}  // namespace

QString vaultNodeTypeText(uint32_t nodeType) {
    if (nodeType < std::size(kVaultNodeTypeNames)) return QString::fromLatin1(kVaultNodeTypeNames[nodeType]);
    return QString::number(nodeType);
}

void decodeVaultNode(DisplayNode* group, ChunkQueue& queue) {
    // A smaller size returns with only these four bytes consumed and the mask unread.
    if (readUInt32(queue) < kSmallestNodeSize) return;
    const uint64_t fieldMask = readUInt64(queue);
    // Reports once per node however many high bits are set, and decoding goes on with the low
    // ones.
    if (fieldMask >> 32 != 0) debugChannel("[Node_Factory]\nInvalid bits in node field\n");
    for (std::size_t bit = 0; bit < std::size(kVaultNodeFields); ++bit) {
        // An absent field takes no bytes and gets no node. Mask 0x83 has bits 0, 1 and 7, so it
        // reads Node ID, Create Time and Node Type.
        if ((fieldMask >> bit & 1) == 0) continue;
        const FieldSpec& field = kVaultNodeFields[bit];
        // Nodes are appended as they are read, so if a reader throws, the fields before it stay in
        // the tree.
        field.read(queue, group, field.text);
    }
}

void fieldVaultNode(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    // The group is added before decoding, so it's shown even when the node turns out to have no
    // fields. Its text is used as it stands, without a value filled in.
    decodeVaultNode(addNode(parent, QString::fromLatin1(text)), queue);
}

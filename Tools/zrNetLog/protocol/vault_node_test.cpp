/*
 * Feeds hand-built vault nodes to the decoder and compares the printed tree, the bytes consumed,
 * the debug output and the error text. A table of small nodes covers the size limit, the mask and
 * the odd string lengths; one large node then sets all 32 field bits, and a last one breaks off at
 * an oversized string.
 */
#include "protocol/vault_node.h"
#include "protocol/display_nodes.h"

#include "testing/auth_payload.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <gtest/gtest.h>

namespace {

// One node's bytes and the outcome expected from them. The debug text is empty by default, so a
// case that names none also checks that nothing was reported.
struct VaultNodeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t consumed;
    std::string fields;   // the children of the group, two spaces deep
    std::string debug = "";
};

// A case with one high bit and a case with all 32 of them both expect this text a single time.
constexpr const char* kInvalidBits = "[Node_Factory]\nInvalid bits in node field\n";

TEST(VaultNode, DecodesPresentFieldsInBitOrder) {
    // The mask picks the fields: 0x44 is bits 2 and 6, both shown as Modify Time, and 0x1100 is
    // bits 8 and 12, the same four bytes read as signed and as unsigned. In a sized string the
    // last whole unit is taken as the terminator and dropped, which is why 5 bytes holding "xy"
    // show only "x". That case also consumes 28 bytes against a declared size of 24, as the size
    // doesn't limit the fields.
    const VaultNodeCase cases[] = {
        {"size 7 ends the node", PayloadBuilder().u32(7).u64(1).u32(5), 4, ""},
        {"size 8 with mask 0", PayloadBuilder().u32(8).u64(0), 12, ""},
        {"mask bits above 31 are reported once", PayloadBuilder().u32(12).u64(0x100000001ull).u32(5), 16,
         "  Node ID: 5\n", kInvalidBits},
        {"only high mask bits", PayloadBuilder().u32(12).u64(0xFFFFFFFF00000000ull), 12, "", kInvalidBits},
        {"node type in the table", PayloadBuilder().u32(16).u64(0x80).u32(2), 16, "  Node Type: Player\n"},
        {"last node type", PayloadBuilder().u32(16).u64(0x80).u32(35), 16, "  Node Type: MarkerList\n"},
        {"node type in angle brackets", PayloadBuilder().u32(16).u64(0x80).u32(8), 16, "  Node Type: <8>\n"},
        {"node type past the table", PayloadBuilder().u32(16).u64(0x80).u32(36), 16, "  Node Type: 36\n"},
        {"both modify times", PayloadBuilder().u32(20).u64(0x44).u32(100).u32(4294967295u), 20,
         "  Modify Time: 100\n"
         "  Modify Time: 4294967295\n"},
        {"ascending bit order", PayloadBuilder().u32(24).u64(0x83).u32(1).u32(2).u32(22), 24,
         "  Node ID: 1\n"
         "  Create Time: 2\n"
         "  Node Type: Folder\n"},
        {"signed and unsigned of the same bits", PayloadBuilder().u32(20).u64(0x1100).u32(0xFFFFFFFF).u32(0xFFFFFFFF),
         20,
         "  Int32_1: -1\n"
         "  UInt32_1: 4294967295\n"},
        {"string of 8 bytes", PayloadBuilder().u32(24).u64(0x100000).u32(8).bytes(wideUnits(u"abc")).u16(0), 24,
         "  String64_1: abc\n"},
        {"string of 0 bytes", PayloadBuilder().u32(16).u64(0x100000).u32(0), 16, "  String64_1: \n"},
        {"string of 1 byte", PayloadBuilder().u32(16).u64(0x100000).u32(1), 16, "  String64_1: \n"},
        // The odd fifth byte is left to be read as the start of the next field.
        {"string of 5 bytes", PayloadBuilder().u32(24).u64(0x300000).u32(5).bytes(wideUnits(u"xy"))
             .bytes({0x04, 0, 0, 0}).bytes(wideUnits(u"pq")), 28,
         "  String64_1: x\n"
         "  String64_2: p\n"},
        {"embedded zero units stay",
         PayloadBuilder().u32(24).u64(0x10000000).u32(8).bytes(wideUnits({u"a\0b", 3})).u16(0), 24,
         std::string("  Text_1: a\0b\n", 14)},
        {"blob of 3 bytes", PayloadBuilder().u32(19).u64(0x40000000).u32(3).bytes({1, 2, 3}), 19,
         "  Blob_1: 3 bytes\n"},
        {"empty blob", PayloadBuilder().u32(16).u64(0x80000000).u32(0), 16, "  Blob_2: 0 bytes\n"},
    };
    for (const VaultNodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeHarness harness;
        std::vector<uint8_t> bytes = c.bytes;
        // A byte past the node, which must not be consumed.
        bytes.push_back(0xEE);
        const DecodeResult result =
            harness.decodeUnder([](DisplayNode* group, ChunkQueue& queue) { decodeVaultNode(group, queue); },
                                bytes);
        // For size 7 this is 4, the size word alone; for size 8 with an empty mask it is 12, size
        // and mask.
        EXPECT_EQ(result.consumed, c.consumed);
        EXPECT_EQ(result.tree, "root\n" + c.fields);
        EXPECT_EQ(result.debug, c.debug);
        EXPECT_EQ(result.error, "");
    }
}

// Every field of a node, each with a value of its own, in one message.
TEST(VaultNode, DecodesAllThirtyTwoFields) {
    // The values must be appended in bit order, as the decoder finds each field only by reading
    // the ones before it. Distinct values make a swapped pair visible in the tree.
    PayloadBuilder node;
    // The size of 1000 is far from the 287 bytes built here and must make no difference. The mask
    // sets the 32 field bits and leaves the high half clear.
    node.u32(1000).u64(0xFFFFFFFF);
    // Bits 0 to 5: three numbers, the age name and two uuids. The run from 0x00 prints as
    // 03020100-0504-0706, since the first three groups are little-endian.
    node.u32(1).u32(2).u32(3).bytes(sizedWideString(u"Dunes")).bytes(byteRun(0x00, 16)).bytes(byteRun(0x10, 16));
    // Bits 6 to 15: the second modify time, node type 26 (TextNote), four signed and four unsigned
    // numbers.
    node.u32(4).u32(26).i32(-8).i32(9).i32(-10).i32(11).u32(12).u32(13).u32(14).u32(15);
    // Bits 16 to 19, each uuid recognisable by its first byte.
    for (uint8_t first : {0x20, 0x30, 0x40, 0x50}) node.bytes(byteRun(first, 16));
    // Bits 20 to 29, the ten sized strings.
    for (const char16_t* text : {u"s1", u"s2", u"s3", u"s4", u"s5", u"s6", u"i1", u"i2", u"t1", u"t2"})
        node.bytes(sizedWideString(text));
    // Bits 30 and 31: each blob is a byte count followed by that many bytes, and only the count is
    // shown.
    node.u32(2).zeros(2).u32(1).zeros(1);
    DecodeHarness harness;
    const DecodeResult result = harness.decodeUnder(
        [](DisplayNode* parent, ChunkQueue& queue) { fieldVaultNode(queue, parent, "Node"); }, node);
    // Equality with the built size shows that each field took exactly its own bytes.
    EXPECT_EQ(result.consumed, node.size());
    EXPECT_EQ(result.tree,
              "root\n"
              "  Node\n"
              "    Node ID: 1\n"
              "    Create Time: 2\n"
              "    Modify Time: 3\n"
              "    Create Age Name: Dunes\n"
              "    Create Age UUID: {03020100-0504-0706-0809-0a0b0c0d0e0f}\n"
              "    Creator UUID: {13121110-1514-1716-1819-1a1b1c1d1e1f}\n"
              "    Modify Time: 4\n"
              "    Node Type: TextNote\n"
              "    Int32_1: -8\n"
              "    Int32_2: 9\n"
              "    Int32_3: -10\n"
              "    Int32_4: 11\n"
              "    UInt32_1: 12\n"
              "    UInt32_2: 13\n"
              "    UInt32_3: 14\n"
              "    UInt32_4: 15\n"
              "    Uuid_1: {23222120-2524-2726-2829-2a2b2c2d2e2f}\n"
              "    Uuid_2: {33323130-3534-3736-3839-3a3b3c3d3e3f}\n"
              "    Uuid_3: {43424140-4544-4746-4849-4a4b4c4d4e4f}\n"
              "    Uuid_4: {53525150-5554-5756-5859-5a5b5c5d5e5f}\n"
              "    String64_1: s1\n"
              "    String64_2: s2\n"
              "    String64_3: s3\n"
              "    String64_4: s4\n"
              "    String64_5: s5\n"
              "    String64_6: s6\n"
              "    IString64_1: i1\n"
              "    IString64_2: i2\n"
              "    Text_1: t1\n"
              "    Text_2: t2\n"
              "    Blob_1: 2 bytes\n"
              "    Blob_2: 1 bytes\n");
    EXPECT_EQ(result.debug, "");
}

// Mask 0x9 asks for Node ID and Create Age Name, and the name declares 4294967295 bytes. The error
// must come right after that size is read: 4 + 8 + 4 + 4 = 20 bytes consumed, with the eight zero
// bytes untouched and the Node ID already in the tree.
TEST(VaultNode, OversizedStringRaisesFieldTooLarge) {
    DecodeHarness harness;
    const DecodeResult result = harness.decodeUnder(
        [](DisplayNode* group, ChunkQueue& queue) { decodeVaultNode(group, queue); },
        PayloadBuilder().u32(16).u64(0x9).u32(4).u32(0xFFFFFFFF).zeros(8));
    EXPECT_EQ(result.error, "Field too large (4294967295 bytes)");
    EXPECT_EQ(result.consumed, 20u);
    EXPECT_EQ(result.tree, "root\n  Node ID: 4\n");
}

}  // namespace

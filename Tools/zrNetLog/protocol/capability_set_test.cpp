#include "protocol/capability_set.h"
#include "protocol/display_nodes.h"

#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <gtest/gtest.h>

namespace {

struct CapabilityCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t consumed;
    std::string nodes;
};

TEST(CapabilitySet, OneNodePerSetBit) {
    const CapabilityCase cases[] = {
        {"no words", PayloadBuilder().u32(0), 4, ""},
        {"first and last named", PayloadBuilder().u32(1).u32(0x41), 8,
         "  kCapsScoreLeaderBoards\n"
         "  kCapsGameMgrVarSync\n"},
        {"every name in order", PayloadBuilder().u32(1).u32(0x7F), 8,
         "  kCapsScoreLeaderBoards\n"
         "  kCapsGameMgrBlueSpiral\n"
         "  kCapsGameMgrClimbingWall\n"
         "  kCapsGameMgrHeek\n"
         "  kCapsGameMgrMarker\n"
         "  kCapsGameMgrTTT\n"
         "  kCapsGameMgrVarSync\n"},
        {"bit 7 is unknown", PayloadBuilder().u32(1).u32(0x80), 8, "  <Unknown cap 7>\n"},
        {"second word counts from 32", PayloadBuilder().u32(2).u32(0).u32(1), 12, "  <Unknown cap 32>\n"},
        {"top bit of the second word", PayloadBuilder().u32(2).u32(0x2).u32(0x80000000), 12,
         "  kCapsGameMgrBlueSpiral\n"
         "  <Unknown cap 63>\n"},
    };
    for (const CapabilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeHarness harness;
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(0xEE);
        const DecodeResult result = harness.decodeUnder(
            [](DisplayNode* root, ChunkQueue& queue) { decodeCapabilitySet(root, queue); }, bytes);
        EXPECT_EQ(result.consumed, c.consumed);
        EXPECT_EQ(result.tree, "root\n" + c.nodes);
        EXPECT_EQ(result.error, "");
    }
}

TEST(CapabilitySet, ServerCapsFieldSkipsTheWordBeforeTheSet) {
    DecodeHarness harness;
    const DecodeResult result = harness.decodeUnder(
        [](DisplayNode* root, ChunkQueue& queue) { fieldCapabilities(queue, root, ""); },
        PayloadBuilder().u32(0x41).u32(1).u32(0x8).u8(0xEE));
    EXPECT_EQ(result.consumed, 12u);
    EXPECT_EQ(result.tree, "root\n  kCapsGameMgrHeek\n");
}

}  // namespace

/*
 * Runs whole score records through the decode harness and compares the printed node tree, the
 * bytes consumed and, for the game types, the error text. Both tests end their input with a 0xEE
 * byte that the decoder must leave alone.
 */
#include "protocol/score_record.h"
#include "protocol/display_nodes.h"

#include "testing/auth_payload.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <gtest/gtest.h>

namespace {

// The game type and the one line of the tree that changes with it.
struct ScoreCase {
    const char* name;
    uint32_t gameType;
    std::string gameTypeNode;
};

TEST(ScoreRecord, ShowsEveryGameType) {
    const ScoreCase cases[] = {
        {"fixed", 0, "    Game Type: Fixed\n"},
        {"accumulative", 1, "    Game Type: Accumulative\n"},
        {"allow negative", 2, "    Game Type: Accumulative (Allow Negative)\n"},
        {"first unknown type is red", 3, "    Game Type: 3 [fg=#ff0000]\n"},
        {"largest type is red", 4294967295u, "    Game Type: 4294967295 [fg=#ff0000]\n"},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeHarness harness;
        // Owner and value have the same bits, yet the owner must print as 4294967295 and the value
        // as -1.
        const std::vector<uint8_t> bytes = PayloadBuilder()
            .u32(42).u32(4294967295u).u32(1700000000).u32(c.gameType).u32(0xFFFFFFFF)
            .bytes(sizedWideString(u"Quiz")).u8(0xEE);
        const DecodeResult result = harness.decodeUnder(
            [](DisplayNode* root, ChunkQueue& queue) { fieldScore(queue, root, "Score %1"); }, bytes);
        // Five 32-bit words, the name's 4-byte size, then "Quiz" and its terminator as five 2-byte
        // units: 34 bytes.
        EXPECT_EQ(result.consumed, 4u * 5 + 4 + 10);
        EXPECT_EQ(result.tree,
                  "root\n"
                  "  Score 42\n"
                  "    Owner: 4294967295\n"
                  "    Created Time: 1700000000\n" +
                      c.gameTypeNode +
                      "    Value: -1\n"
                      "    Game Name: Quiz\n");
        EXPECT_EQ(result.error, "");
    }
}

// A declared name size of 1 holds no whole unit. The name is empty and that byte stays in the
// queue, so only the six 32-bit words, 24 bytes, are consumed.
TEST(ScoreRecord, GameNameBelowTwoBytesIsEmpty) {
    DecodeHarness harness;
    const DecodeResult result = harness.decodeUnder(
        [](DisplayNode* root, ChunkQueue& queue) { fieldScore(queue, root, "Score %1"); },
        PayloadBuilder().u32(1).u32(2).u32(3).u32(0).i32(-5).u32(1).u8(0xEE));
    EXPECT_EQ(result.consumed, 24u);
    EXPECT_EQ(result.tree,
              "root\n  Score 1\n    Owner: 2\n    Created Time: 3\n    Game Type: Fixed\n    Value: -5\n"
              "    Game Name: \n");
}

}  // namespace

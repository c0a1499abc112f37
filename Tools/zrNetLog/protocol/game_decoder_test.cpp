#include "protocol/game_decoder.h"

#include "capture/message_queues.h"
#include "testing/creatable_builder.h"
#include "testing/decode_harness.h"

#include <gtest/gtest.h>

namespace {

struct GameCase {
    const char* name;
    int direction;
    std::vector<uint8_t> bytes;
    bool recognised;
    uint64_t consumed;
    std::string tree;
    std::string debug;
};

void runGameCases(const std::vector<GameCase>& cases) {
    for (const GameCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeHarness harness;
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(0xEE);   // the next message's first byte stays unread
        const DecodeResult result = harness.decode(decodeGame, c.direction, bytes);
        EXPECT_EQ(result.recognised, c.recognised);
        EXPECT_EQ(result.consumed, c.consumed);
        EXPECT_EQ(result.tree, c.tree);
        EXPECT_EQ(result.debug, c.debug);
        EXPECT_EQ(result.error, "");
    }
}

// A propagated buffer of the given type whose buffer length is the object's size.
PayloadBuilder propagatedBuffer(uint32_t type, const std::vector<uint8_t>& object) {
    PayloadBuilder out;
    out.u16(2).u32(type).u32(uint32_t(object.size())).bytes(object);
    return out;
}

std::vector<uint8_t> serverReply(int32_t reply) {
    PayloadBuilder out;
    out.u16(0x26F);
    appendEmptyMessageHeader(out);
    return out.i32(reply).take();
}

TEST(GameDecoder, PingsAndAgeJoins) {
    runGameCases({
        {"ping request", 0, PayloadBuilder().u16(0).u32(250), true, 6,
         "00000.000 --> Cli2Game_PingRequest [fg=#008000]\n  Ping Time: 250 ms\n", ""},
        {"ping reply", 1, PayloadBuilder().u16(0).u32(4294967295u), true, 6,
         "00000.000 <-- Game2Cli_PingReply [fg=#008000]\n  Ping Time: 4294967295 ms\n", ""},
        {"join age request", 0,
         PayloadBuilder().u16(1).u32(4).u32(77).hex("78563412 3412 7856 0102030405060708").u32(2001), true, 30,
         "00000.000 --> Cli2Game_JoinAgeRequest [fg=#008000]\n"
         "  Trans ID: 4\n"
         "  Age MCP: 77\n"
         "  Account UUID: {12345678-1234-5678-0102-030405060708}\n"
         "  Player ID: 2001\n",
         ""},
        {"join age reply", 1, PayloadBuilder().u16(1).u32(4).u32(0), true, 10,
         "00000.000 <-- Game2Cli_JoinAgeReply [fg=#008000]\n  Trans ID: 4\n  Result: kNetSuccess\n", ""},
        {"join age reply with a result out of range", 1, PayloadBuilder().u16(1).u32(4).u32(200), true, 10,
         "00000.000 <-- Game2Cli_JoinAgeReply [fg=#008000]\n  Trans ID: 4\n  Result: (INVALID RESULT CODE - 200)\n",
         ""},
        {"invalid request", 0, PayloadBuilder().u16(3), false, 2,
         "00000.000 --> Invalid Cli2Game message (3) [fg=#ff0000 bold]\n", "Invalid Cli2Game message (3)\n"},
        {"invalid reply", 1, PayloadBuilder().u16(3), false, 2,
         "00000.000 <-- Invalid Game2Cli message (3) [fg=#ff0000 bold]\n", "Invalid Game2Cli message (3)\n"},
    });
}

TEST(GameDecoder, PropagatedBuffers) {
    const std::string replyLines =
        "    <zrMessage>\n"
        "      Sender: (NULL)\n"
        "      Receivers\n"
        "      Timestamp: 0\n"
        "      Bcast Flags: 0x00000000\n"
        "    Reply: Affirm\n";
    runGameCases({
        {"server reply", 0, propagatedBuffer(0x26F, serverReply(1)), true, 2 + 4 + 4 + 2 + 17 + 4,
         "00000.000 --> Cli2Game_PropagateBuffer [fg=#008000]\n"
         "  Type: 026f\n"
         "  zrServerReplyMsg\n" + replyLines,
         ""},
        {"type names the node, the object names itself", 1, propagatedBuffer(0x13C, serverReply(1)), true,
         2 + 4 + 4 + 2 + 17 + 4,
         "00000.000 <-- Game2Cli_PropagateBuffer [fg=#008000]\n"
         "  Type: 013c\n"
         "  Unknown class ID (013c)\n" + replyLines,
         "Unknown class ID (013c)\n"},
        {"unsupported object skipped by the buffer length", 0, propagatedBuffer(0x201, PayloadBuilder().u16(0x201).zeros(9)),
         true, 2 + 4 + 4 + 11,
         "00000.000 --> Cli2Game_PropagateBuffer [fg=#ff0000 bold]\n"
         "  Type: 0201\n"
         "  zrNodeRefMsg [fg=#ff0000 bold]\n"
         "    Unsupported creatable (0201) [fg=#ff0000 bold]\n",
         "Unsupported creatable (0201)\n"},
        {"null object", 0, propagatedBuffer(0x8000, PayloadBuilder().u16(0x8000)), true, 2 + 4 + 4 + 2,
         "00000.000 --> Cli2Game_PropagateBuffer [fg=#008000]\n"
         "  Type: 8000\n"
         "  Unknown class ID (8000)\n",
         "Unknown class ID (8000)\n"},
    });
}

std::string drainGame(const std::vector<std::pair<int, std::vector<uint8_t>>>& records, std::string* debug) {
    QTreeWidget tree;
    MessageQueues queues;
    DebugCapture capture;
    uint32_t stamp = 0;
    for (const auto& [direction, payload] : records) queues.push({2, direction, stamp += 10000, payload});
    queues.drain(&tree);
    *debug = capture.text();
    return describeTree(tree);
}

// An unsupported object whose buffer gives it no usable size (0 or 1) cannot be
// skipped by its size, and emptying the message queue would lose the messages
// after it: the message ends there, and the next one decodes in step.
TEST(GameDecoder, UnsupportedObjectWithoutSizeKeepsTheFollowingMessages) {
    for (const uint32_t bufferBytes : {0u, 1u}) {
        SCOPED_TRACE(bufferBytes);
        std::string debug;
        const std::string tree = drainGame(
            {{0, PayloadBuilder().u16(2).u32(0x201).u32(bufferBytes).u16(0x201)}, {0, PayloadBuilder().u16(0).u32(250)}},
            &debug);
        EXPECT_EQ(tree,
                  "00000.001 --> Cli2Game_PropagateBuffer [fg=#ff0000 bold]\n"
                  "  Type: 0201\n"
                  "  zrNodeRefMsg [fg=#ff0000 bold]\n"
                  "    Unsupported creatable (0201) [fg=#ff0000 bold]\n"
                  "00000.002 --> Cli2Game_PingRequest [fg=#008000]\n"
                  "  Ping Time: 250 ms\n");
        EXPECT_EQ(debug, "Unsupported creatable (0201)\n");
    }
}

// A capture that ends inside a propagated buffer ends that message once, with
// the foundation's text, and nothing is left queued.
TEST(GameDecoder, BufferCutShortByTheEndOfTheLog) {
    std::string debug;
    std::vector<uint8_t> reply = serverReply(1);
    reply.resize(10);   // the time stamp is cut after three of its bytes
    const std::string tree = drainGame({{1, propagatedBuffer(0x26F, reply)}}, &debug);
    EXPECT_EQ(tree,
              "00000.001 <-- Game2Cli_PropagateBuffer [fg=#ff0000 bold]\n"
              "  Type: 026f\n"
              "  zrServerReplyMsg\n"
              "    <zrMessage>\n"
              "      Sender: (NULL)\n"
              "      Receivers\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
    EXPECT_EQ(debug, "[addNodes]\nMessage incomplete: no more data\n");
}

}  // namespace

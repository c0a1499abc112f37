#include "game/game_decoder.h"
#include "protocol/display_nodes.h"

#include "game/message_queues.h"
#include "creatables/class_names.h"
#include "testing/sample_traffic.h"
#include "testing/creatable_builder.h"
#include "testing/creatable_cases.h"
#include "testing/decode_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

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
    for (const GameCase& c : cases) expectMessageDecodes(decodeGame, c);
}

// A propagated buffer of the given type whose buffer length is the object's size.
PayloadBuilder propagatedBuffer(uint32_t type, const std::vector<uint8_t>& object) {
    PayloadBuilder out;
    out.u16(2).u32(type).u32(uint32_t(object.size())).bytes(object);
    return out;
}

PayloadBuilder messageStartForGame(uint16_t classId) {
    PayloadBuilder out;
    out.u16(classId);
    appendEmptyMessageHeader(out);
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
    DisplayTree tree;
    MessageQueues queues;
    DebugCapture capture;
    uint32_t stamp = 0;
    for (const auto& [direction, payload] : records) queues.push({2, direction, stamp += 10000, payload});
    queues.drain(tree);
    *debug = capture.text();
    return describeTree(tree);
}

// A propagated buffer of the given length holding object, with a ping of 77 ms
// after it in the same record, then a record with a ping of 250 ms.
std::string drainBufferThenPings(int direction, uint32_t bufferBytes, const std::vector<uint8_t>& object,
                                 std::string* debug) {
    const uint16_t classId = uint16_t(object[0] | object[1] << 8);
    return drainGame({{direction, PayloadBuilder().u16(2).u32(classId).u32(bufferBytes).bytes(object).u16(0).u32(77)},
                      {direction, PayloadBuilder().u16(0).u32(250)}},
                     debug);
}

std::string bufferTypeLine(const std::vector<uint8_t>& object) {
    return "  Type: " + QString::number(object[0] | object[1] << 8, 16).rightJustified(4, '0').toStdString() + "\n";
}

// Brains nested in brains, deeper than decoding allows, and the lines that
// show them down to the deepest level decoded.
std::vector<uint8_t> tooDeeplyNestedBrains() {
    PayloadBuilder deep;
    for (int i = 0; i < 70; ++i) deep.u16(0x370);
    deep.u16(0x8000);
    return deep;
}
std::string nestedBrainLines() {
    std::string lines = "  zrAvTaskBrain\n";
    for (int depth = 2; depth <= 64; ++depth) lines += std::string(std::size_t(depth) * 2, ' ') + "Brain: zrAvTaskBrain\n";
    return lines;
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

// A buffer length beyond the largest field is refused like such a field when
// the buffer has to be skipped: skipping it would swallow the records behind
// it on a live stream. The rest of its record is passed over, and the next
// record decodes in step.
TEST(GameDecoder, OverlongBufferIsNotSkipped) {
    struct Case {
        const char* name;
        std::vector<uint8_t> object;
        std::string lines;
        std::string debug;
    };
    const Case cases[] = {
        {"an object without a decoder", PayloadBuilder().u16(0x201).zeros(6),
         "  zrNodeRefMsg [fg=#ff0000 bold]\n"
         "    Unsupported creatable (0201) [fg=#ff0000 bold]\n"
         "  Field too large (4294967295 bytes) [fg=#ff0000]\n",
         "Unsupported creatable (0201)\n[addNodes]\nField too large (4294967295 bytes)\n"},
        {"an object whose decoding fails", tooDeeplyNestedBrains(),
         nestedBrainLines() + "  Creatable nesting too deep [fg=#ff0000]\n  Field too large (4294967295 bytes) [fg=#ff0000]\n",
         "[addNodes]\nCreatable nesting too deep\n[addNodes]\nField too large (4294967295 bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string debug;
        const std::string tree = drainBufferThenPings(0, 0xFFFFFFFF, c.object, &debug);
        EXPECT_EQ(tree, "00000.001 --> Cli2Game_PropagateBuffer [fg=#ff0000 bold]\n" + bufferTypeLine(c.object) + c.lines +
                            "00000.002 --> Cli2Game_PingRequest [fg=#008000]\n"
                            "  Ping Time: 250 ms\n");
        EXPECT_EQ(debug, c.debug);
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

namespace {

struct BufferErrorCase {
    const char* name;
    std::vector<uint8_t> object;   // the whole buffer
    std::string objectLines;       // the lines under the top node
    std::string debug;
};

// Errors that end the decoding of a buffer's object are shown under the
// message, the rest of the buffer is skipped by its length, and the next
// message of the queue decodes in step.
TEST(GameDecoder, ErrorsInsideABufferKeepTheNextMessageInStep) {
    PayloadBuilder leftOver;
    leftOver.u16(0x26B).u32(0);
    std::vector<uint8_t> replyWithExtra = serverReply(1);
    replyWithExtra.push_back(0x42);
    appendStreamRecord(leftOver, replyWithExtra, true).u8(1).u32(12).u32(5);

    PayloadBuilder cut;
    cut.u16(0x26B).u32(0);
    std::vector<uint8_t> shortReply = serverReply(1);
    shortReply.resize(shortReply.size() - 2);
    appendStreamRecord(cut, shortReply, false).u8(0);

    PayloadBuilder huge;
    huge.u16(0x2CD).u32(0);
    appendObjectId(huge, ObjectIdRecord{});
    huge.u32(1u << 30).u8(2).u32(8).zeros(8).u8(0).u8(0).u8(0);

    PayloadBuilder nestedUnsupported = messageStartForGame(0x298);
    nestedUnsupported.u8(1).u16(0x201).zeros(6);

    const std::string netHeader = "    <zrNetMessage>\n      Contents: 0x00000000\n";
    const std::string header =
        "<zrMessage>\n  Sender: (NULL)\n  Receivers\n  Timestamp: 0\n  Bcast Flags: 0x00000000\n";
    const std::string replyLines = indented(header, 3) + "      Reply: Affirm\n";
    const BufferErrorCase cases[] = {
        {"bytes left in the substream", leftOver,
         "  zrNetMsgGameMessage\n" + netHeader + "    Game Message: zrServerReplyMsg\n" + replyLines +
             "  Substream parse incomplete [fg=#ff0000]\n",
         "[addNodes]\nSubstream parse incomplete\n"},
        {"a read past the substream's end", cut,
         "  zrNetMsgGameMessage\n" + netHeader + "    Game Message: zrServerReplyMsg\n" + indented(header, 3) +
             "  Message incomplete: no more data [fg=#ff0000]\n",
         "[addNodes]\nMessage incomplete: no more data\n"},
        {"a stream record too large", huge,
         "  zrNetMsgSDLState\n" + netHeader +
             "    Object\n      Contents: 0x00000000\n      Location: 00010020 (Flags: 0000)\n"
             "      Type: zrSceneObject\n      ID: 1\n      Name: Object\n"
             "  Field too large (1073741824 bytes) [fg=#ff0000]\n",
         "[addNodes]\nField too large (1073741824 bytes)\n"},
        {"a nested object without a decoder", nestedUnsupported,
         "  zrAvTaskMsg [fg=#ff0000 bold]\n" + indented(header, 2) +
             "    Task: zrNodeRefMsg [fg=#ff0000 bold]\n      Unsupported creatable (0201) [fg=#ff0000 bold]\n",
         "Unsupported creatable (0201)\n"},
        {"nesting too deep", tooDeeplyNestedBrains(), nestedBrainLines() + "  Creatable nesting too deep [fg=#ff0000]\n",
         "[addNodes]\nCreatable nesting too deep\n"},
    };
    for (const BufferErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string debug;
        const std::string tree = drainBufferThenPings(1, uint32_t(c.object.size()), c.object, &debug);
        EXPECT_EQ(tree, "00000.001 <-- Game2Cli_PropagateBuffer [fg=#ff0000 bold]\n" + bufferTypeLine(c.object) +
                            c.objectLines +
                            "00000.001 <-- Game2Cli_PingReply [fg=#008000]\n"
                            "  Ping Time: 77 ms\n"
                            "00000.002 <-- Game2Cli_PingReply [fg=#008000]\n"
                            "  Ping Time: 250 ms\n");
        EXPECT_EQ(debug, c.debug);
    }
}

}  // namespace

namespace {

// The sample traffic is what the benchmarks and the stand-in client use; it
// should show every message and every class that can travel in it.
TEST(GameDecoder, SampleTrafficHoldsEveryMessageAndClass) {
    MessageQueues queues;
    for (LogRecord& record : sampleRecords(2, 1500, 5)) queues.push(std::move(record));
    DisplayTree tree;
    queues.drain(tree);
    std::set<std::string> messages;
    std::set<std::string> objects;   // node texts and what follows their last ": "
    std::function<void(const DisplayNode&)> collect = [&](const DisplayNode& node) {
        const QString text = node.text();
        objects.insert(text.toStdString());
        objects.insert(text.mid(text.lastIndexOf(QStringLiteral(": ")) + 2).toStdString());
        for (const DisplayNode* child = node.firstChild(); child; child = child->nextSibling()) collect(*child);
    };
    for (int i = 0; i < tree.topCount(); ++i) {
        messages.insert(tree.top(i)->text().mid(14).toStdString());   // after "00000.000 --> "
        collect(*tree.top(i));
    }
    EXPECT_EQ(messages, (std::set<std::string>{"Cli2Game_PingRequest", "Game2Cli_PingReply", "Cli2Game_JoinAgeRequest",
                                               "Game2Cli_JoinAgeReply", "Cli2Game_PropagateBuffer",
                                               "Game2Cli_PropagateBuffer"}));
    // 0x42D and 0x453 name messages that no client sends as brains; 0x488 and
    // 0x49E have no name (their name lookup writes a debug line).
    const std::set<uint16_t> absent = {0x42D, 0x453, 0x488, 0x49E};
    for (const CreatableDecoder& decoder : creatableDecoders()) {
        if (absent.count(decoder.classId)) continue;
        const std::string name = findClassName(decoder.classId);
        EXPECT_TRUE(objects.count(name)) << name;
    }
    EXPECT_TRUE(objects.count("(NULL)"));
}

}  // namespace

#include "protocol/message_budget.h"

#include "game/message_queues.h"
#include "analysis/tree_writer.h"
#include "protocol/display_nodes.h"
#include "testing/creatable_builder.h"
#include "testing/decode_harness.h"
#include "testing/hostile_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

constexpr uint64_t kLimit = kMessageSubstreamLimitBytes;

std::string substreamLimitText(uint64_t total) {
    return "Substream limit exceeded: this message's substreams would hold " + std::to_string(total) + " bytes, " +
           std::to_string(total - kLimit) + " more than the 67108864 allowed";
}

const std::string kNodeLimitText = "Display node limit exceeded: this message would make more than the 1000000 nodes allowed";

TEST(MessageBudget, SubstreamBytesUpToTheLimit) {
    startMessageBudget();
    chargeSubstreamBytes(kLimit - 10);
    chargeSubstreamBytes(10);
    EXPECT_EQ(messageSubstreamBytes(), kLimit);
    try {
        chargeSubstreamBytes(1);
        ADD_FAILURE() << "one byte past the limit was charged";
    } catch (const MessageOverBudget& error) {
        EXPECT_EQ(error.what(), substreamLimitText(kLimit + 1));
    }
    EXPECT_EQ(messageSubstreamBytes(), kLimit);   // the refused charge is not kept
    startMessageBudget();
    EXPECT_EQ(messageSubstreamBytes(), 0u);
    chargeSubstreamBytes(kLimit);
}

TEST(MessageBudget, DisplayNodesUpToTheLimit) {
    startMessageBudget();
    for (uint64_t i = 0; i < kMessageNodeLimit; ++i) chargeDisplayNode();
    EXPECT_EQ(messageNodeCount(), kMessageNodeLimit);
    try {
        chargeDisplayNode();
        ADD_FAILURE() << "a node past the limit was charged";
    } catch (const MessageOverBudget& error) {
        EXPECT_EQ(error.what(), kNodeLimitText);
    }
    startMessageBudget();
    EXPECT_EQ(messageNodeCount(), 0u);
}

struct Drained {
    std::vector<const DisplayNode*> messages;
    std::string debug;
};

// Drains the records of one protocol into the tree, as the window does.
Drained drain(DisplayTree& tree, int protocolIndex, const std::vector<std::vector<uint8_t>>& payloads) {
    MessageQueues queues;
    DebugCapture capture;
    uint32_t stamp = 0;
    for (const std::vector<uint8_t>& payload : payloads) queues.push({protocolIndex, 1, stamp += 10000, payload});
    queues.drain(tree);
    Drained drained{{}, capture.text()};
    for (int i = 0; i < tree.topCount(); ++i) drained.messages.push_back(tree.top(i));
    return drained;
}

// The text without the lines equal to line.
std::string withoutLine(const std::string& text, const std::string& line) {
    std::string kept;
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        if (line.empty() || each != line) kept += each + '\n';
    return kept;
}

uint64_t nodeCount(const DisplayNode& node) {
    uint64_t count = 1;
    for (const DisplayNode* child = node.firstChild(); child != nullptr; child = child->nextSibling())
        count += nodeCount(*child);
    return count;
}

const std::vector<uint8_t> kPingReply = PayloadBuilder().u16(0).u32(250);
const std::string kPingReplyLines = "00000.002 <-- Game2Cli_PingReply [fg=#008000]\n  Ping Time: 250 ms\n";

// A game message (no header flags, no delivery time) around a stream record.
std::vector<uint8_t> gameMessage(const std::function<void(PayloadBuilder&)>& appendRecord) {
    PayloadBuilder object;
    object.u16(0x26B).u32(0);
    appendRecord(object);
    return object.u8(0).take();
}

// A game message whose compressed object, a class without a decoder (skipped
// by the size of its substream), is inflated to innerBytes.
std::vector<uint8_t> inflatedGameMessage(uint32_t innerBytes) {
    return gameMessage(
        [&](PayloadBuilder& out) { appendCompressedRecord(out, PayloadBuilder().u16(0x201).u8(0), innerBytes); });
}

// Such a game message stored inside another: the message's substreams hold
// the inner message's size plus innerBytes.
std::vector<uint8_t> storedAroundInflated(uint32_t innerBytes) {
    const std::vector<uint8_t> inner = inflatedGameMessage(innerBytes);
    return propagatedBufferPayload(gameMessage([&](PayloadBuilder& out) { appendStreamRecord(out, inner, false); }));
}

struct SubstreamCase {
    const char* name;
    std::vector<uint8_t> payload;
    std::string tree;   // of the first message
    std::string debug;
};

// The substreams of one message share one limit, however they nest; a message
// within it is shown as always, one past it ends with a red line that says
// by how much, and the next message decodes in step.
TEST(MessageBudget, SubstreamsOfAMessageShareOneLimit) {
    const uint32_t storedBytes = uint32_t(inflatedGameMessage(0).size());
    const std::string head =
        "  Type: 026b\n"
        "  zrNetMsgGameMessage\n"
        "    <zrNetMessage>\n      Contents: 0x00000000\n"
        "    Game Message: zrNetMsgGameMessage\n"
        "      <zrNetMessage>\n        Contents: 0x00000000\n";
    const auto errorLines = [](uint64_t total) { return "  " + substreamLimitText(total) + " [fg=#ff0000]\n"; };
    const auto debugText = [](uint64_t total) { return "[addNodes]\n" + substreamLimitText(total) + "\n"; };
    const SubstreamCase cases[] = {
        {"exactly at the limit", storedAroundInflated(uint32_t(kLimit) - storedBytes),
         "00000.001 <-- Game2Cli_PropagateBuffer [fg=#ff0000 bold]\n"
         "  Type: 026b\n"
         "  zrNetMsgGameMessage [fg=#ff0000 bold]\n"
         "    <zrNetMessage>\n      Contents: 0x00000000\n"
         "    Game Message: zrNetMsgGameMessage [fg=#ff0000 bold]\n"
         "      <zrNetMessage>\n        Contents: 0x00000000\n"
         "      Game Message: zrNodeRefMsg [fg=#ff0000 bold]\n"
         "        Unsupported creatable (0201) [fg=#ff0000 bold]\n",
         "Unsupported creatable (0201)\n"},
        {"one byte past the limit", storedAroundInflated(uint32_t(kLimit) - storedBytes + 1),
         "00000.001 <-- Game2Cli_PropagateBuffer [fg=#ff0000 bold]\n" + head + errorLines(kLimit + 1),
         debugText(kLimit + 1)},
        {"game messages nested in compressed records", nestedGameMessagesPayload(3, 40u << 20),
         "00000.001 <-- Game2Cli_PropagateBuffer [fg=#ff0000 bold]\n" + head + errorLines(80u << 20),
         debugText(80u << 20)},
    };
    for (const SubstreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayTree tree;
        const Drained drained = drain(tree, 2, {c.payload, kPingReply});
        EXPECT_EQ(describeTree(tree), c.tree + kPingReplyLines);
        EXPECT_EQ(drained.debug, c.debug);
    }
}

// A message past its node limit shows its first million nodes and the red
// line; a Game message passes over the rest of its buffer, an Auth message
// (which has no length of its own) over the rest of its record.
TEST(MessageBudget, NodesOfAMessageHaveALimit) {
    struct NodeCase {
        const char* name;
        int protocolIndex;
        std::vector<uint8_t> payload;
        std::vector<uint8_t> next;
        std::string nextLines;
        std::string eventDebug = "";   // the debug line of each event before the limit's, line feed left out
        std::string suppressed = "";   // the line that counts the events' lines beyond the first 100
    };
    // A few nodes above the bit vector, the list or the events, then more
    // nodes than the rest of the budget: each passes the limit by its last ones.
    // The floods of events and of receivers are what the creatable and game
    // fuzzers found: 148 and 161 bytes that made a million nodes within a few
    // seconds (the receivers, before the budget, over two minutes and 13 GB).
    const NodeCase cases[] = {
        {"relevance regions of set bits", 2, denseRelevanceRegionsPayload(31250), kPingReply, kPingReplyLines},
        {"a long list of node ids", 1, longNodeListPayload(1000000), PayloadBuilder().u16(3).u32(77),
         "00000.002 <-- Auth2Cli_ClientRegisterReply [fg=#0000ff]\n  Challenge: 77\n"},
        {"a flood of unsupported notify events", 2, notifyEventFloodPayload(400000), kPingReply, kPingReplyLines,
         "Unsupported proEventData type (0)", "[addNodes]\n333228 more debug lines of this message suppressed\n"},
        {"a flood of null receivers", 2, nullReceiverFloodPayload(60000000), kPingReply, kPingReplyLines},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayTree tree;
        const Drained drained = drain(tree, c.protocolIndex, {c.payload, c.next});
        ASSERT_EQ(drained.messages.size(), 2u);
        const DisplayNode& first = *drained.messages[0];
        EXPECT_EQ(nodeCount(first), kMessageNodeLimit + 1);   // and the red line
        const DisplayNode& last = *first.lastChild();
        EXPECT_EQ(describeNode(last), kNodeLimitText + " [fg=#ff0000]\n");
        const NodeStyle style = styleOf(first);
        EXPECT_EQ(style.foreground, QStringLiteral("#ff0000"));
        EXPECT_TRUE(style.bold);
        EXPECT_EQ(describeNode(*drained.messages[1]), c.nextLines);
        EXPECT_EQ(withoutLine(drained.debug, c.eventDebug), c.suppressed + "[addNodes]\n" + kNodeLimitText + "\n");
    }
}

// A message of exactly the limit's nodes is shown whole, without a red line.
TEST(MessageBudget, AMessageOfExactlyTheNodeLimitIsWhole) {
    DisplayTree tree;
    const Drained drained = drain(tree, 1, {longNodeListPayload(uint32_t(kMessageNodeLimit) - 4)});
    ASSERT_EQ(drained.messages.size(), 1u);
    EXPECT_EQ(nodeCount(*drained.messages[0]), kMessageNodeLimit);
    EXPECT_EQ(drained.messages[0]->child(2)->childCount(), int(kMessageNodeLimit) - 4);
    EXPECT_EQ(drained.debug, "");
}

}  // namespace

#include "analysis/message_filter.h"
#include "analysis/message_names.h"

#include "capture/net_log_header.h"
#include "testing/creatable_builder.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <gtest/gtest.h>

namespace {

// Messages decoded by the real decoders: a GateKeeper ping, a propagated
// object, a propagated buffer cut short, a net message carrying a game
// message, and a line nested two levels deep.
class MessageFilterTest : public ::testing::Test {
protected:
    MessageFilterTest() {
        harness.decode(messageDecoderFor(kGateKeeper), 0, PayloadBuilder().u16(0).u32(5).u32(77).u32(0));
        ping = harness.tree().lastTop();
        PayloadBuilder carried;   // an object of a class without a decoder, passed over by its size
        carried.u16(0x3B1).u32(0);
        harness.decode(messageDecoderFor(kGame), 1,
                       PayloadBuilder().u16(2).u32(0x3B1).u32(uint32_t(carried.size())).bytes(carried.data()));
        buffer = harness.tree().lastTop();
        harness.decode(messageDecoderFor(kGame), 1, PayloadBuilder().u16(2).u16(0x3B1));
        cutBuffer = harness.tree().lastTop();
        DisplayNode* deep = addNode(addNode(addNode(harness.tree().appendTopNode("00000.001 --> Deep"), "a"), "b"),
                                    "Player Name: Ölaf Quillfeather");
        nested = topLevelNodeOf(deep);
        PayloadBuilder ki;
        ki.u16(0x364);
        appendEmptyMessageHeader(ki).u8(25).safeString("Nadia").u32(2001);
        appendWideSafeString(ki, "hi").u32(0x0201).f32(0.5f).i32(0);
        PayloadBuilder message;
        message.u16(0x26B).u32(1).u32(1700000000).u32(250);
        appendStreamRecord(message, ki.data(), true).u8(0);
        harness.decode(messageDecoderFor(kGame), 0,
                       PayloadBuilder().u16(2).u32(0x26B).u32(uint32_t(message.size())).bytes(message.data()));
        gameMessage = harness.tree().lastTop();
    }
    DebugCapture capture;
    DecodeHarness harness;
    const DisplayNode* ping = nullptr;
    const DisplayNode* buffer = nullptr;
    const DisplayNode* cutBuffer = nullptr;
    const DisplayNode* nested = nullptr;
    const DisplayNode* gameMessage = nullptr;
};

TEST_F(MessageFilterTest, NamesComeFromTheTopLineAndTheCarriedObject) {
    EXPECT_EQ(messageNameOf(*ping).toString(), "Cli2GateKeeper_PingRequest");
    EXPECT_EQ(messageNameOf(*buffer).toString(), "Game2Cli_PropagateBuffer");
    EXPECT_EQ(carriedClassNameOf(*buffer, kGame)->toString(), "zrLoadAvatarMsg");
    EXPECT_FALSE(carriedClassNameOf(*buffer, kAuth));
    EXPECT_FALSE(carriedClassNameOf(*ping, kGateKeeper));
    EXPECT_FALSE(carriedClassNameOf(*cutBuffer, kGame));   // ended inside its type
    EXPECT_EQ(carriedClassNameOf(*gameMessage, kGame)->toString(), "zrNetMsgGameMessage");
    EXPECT_EQ(carriedGameMessageNameOf(*gameMessage, kGame)->toString(), "zxKIMsg");
    EXPECT_FALSE(carriedGameMessageNameOf(*buffer, kGame));   // not a net message
    EXPECT_FALSE(carriedGameMessageNameOf(*gameMessage, kAuth));
}

TEST_F(MessageFilterTest, AllConditionsMustHold) {
    struct Message {
        const DisplayNode* top;
        int protocolIndex;
        int direction;
    };
    const Message messages[] = {{ping, kGateKeeper, 0}, {buffer, kGame, 1}, {nested, kGame, 0}, {gameMessage, kGame, 0}};
    const struct {
        const char* name;
        std::vector<const char*> texts;
        std::vector<const char*> patterns;
        int direction;
        std::vector<bool> accepted;   // per message
    } cases[] = {
        {"no condition", {}, {}, -1, {true, true, true, true}},
        {"an empty text is in every line", {""}, {}, -1, {true, true, true, true}},
        {"the top line counts, case ignored", {"PINGREQUEST"}, {}, -1, {true, false, false, false}},
        {"a line deep in the subtree, non-ASCII case ignored", {"ölaf"}, {}, -1, {false, false, true, false}},
        {"a field's text", {"trans id: 77"}, {}, -1, {true, false, false, false}},
        {"a text deep in a substream", {"NADIA"}, {}, -1, {false, false, false, true}},
        {"the message name", {}, {"*_Ping*"}, -1, {true, false, false, false}},
        {"the carried class", {}, {"zrLoad*"}, -1, {false, true, false, false}},
        {"the carried net message", {}, {"zrNetMsg*"}, -1, {false, false, false, true}},
        {"the game message it carries", {}, {"zxKIMsg"}, -1, {false, false, false, true}},
        {"a name that is only a line of the subtree", {}, {"a"}, -1, {false, false, false, false}},
        {"a direction", {}, {}, 1, {false, true, false, false}},
        {"text and name", {"ping"}, {"*Buffer"}, -1, {false, false, false, false}},
        {"two patterns, both hold", {}, {"Game2Cli_*", "zr*"}, 1, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageFilter filter;
        for (const char* text : c.texts) filter.addTextMatch(QString::fromUtf8(text));
        for (const char* pattern : c.patterns) filter.addNamePattern(QString::fromUtf8(pattern));
        if (c.direction >= 0) filter.setDirection(c.direction);
        EXPECT_EQ(filter.acceptsAll(), c.texts.empty() && c.patterns.empty() && c.direction < 0);
        for (std::size_t i = 0; i < std::size(messages); ++i)
            EXPECT_EQ(filter.accepts(*messages[i].top, messages[i].protocolIndex, messages[i].direction),
                      c.accepted[i])
                << "message " << i;
    }
}

}  // namespace

/*
 * Checks the message header decoder and the general message decoders against hand-built payloads.
 * The header test calls the decoder directly through a harness, while the class tests hand whole
 * messages, class id included, to runCreatableCases. Each case compares the number of bytes
 * consumed and the rendered tree, so a field of the wrong width fails even if its text looks
 * right. Expected sizes are written as sums with one term per field or group of fields, in wire
 * order.
 */
#include "creatables/general_messages.h"
#include "protocol/display_nodes.h"

#include "creatables/message_header.h"
#include "testing/creatable_cases.h"

#include <gtest/gtest.h>

namespace {

// Indented one level because the header node hangs under the object node, beside the class's own
// fields.
const std::string kEmptyHeader = indented(kEmptyHeaderLines, 1);

PayloadBuilder message(uint16_t classId) { return messageStart(classId); }

// Every case of a class returns the class's name.
std::vector<CreatableCase> withReturned(std::vector<CreatableCase> cases, const char* name) {
    // The cases come in by value, so a braced list can be completed here. The name overwrites
    // whatever a case had set, so the helper suits only lists in which all cases return the same
    // class.
    for (CreatableCase& c : cases) c.returned = name;
    return cases;
}

TEST(MessageHeader, ShowsSenderReceiversTimeAndFlags) {
    ObjectIdRecord sender;
    sender.name = "Avatar";
    // The first receiver is null and the second repeats the sender, which shows that a null key
    // still takes a receiver number.
    MessageHeaderRecord header{sender, {std::nullopt, sender}, 1234567.5, 0x00040041};
    PayloadBuilder bytes;
    appendMessageHeader(bytes, header);
    // The size is taken before the extra byte is added, so it is the exact length of the header. A
    // decoder that read one byte too many would consume more than this.
    const uint64_t size = bytes.size();
    bytes.u8(0xEE);
    struct HeaderCase {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t consumed;
        std::string tree;
    };
    // The first case spells out the empty header: 1 byte for the null sender, 4 for the receiver
    // count, 8 for the time and 4 for the flags. In the second, 0x00040041 sets bits 0, 6 and 18;
    // bit 18 lies past the last name and shows as (1<<18). The time 1234567.5 is expected with six
    // significant digits.
    const HeaderCase cases[] = {
        {"no receivers", PayloadBuilder().u8(0).u32(0).f64(0.5).u32(0).u8(0xEE), kEmptyHeaderBytes,
         "root\n  Sender: (NULL)\n  Receivers\n  Timestamp: 0.5\n  Bcast Flags: 0x00000000\n"},
        {"two receivers", bytes.take(), size,
         "root\n"
         "  Sender\n"
         "    Contents: 0x00000000\n"
         "    Location: 00010020 (Flags: 0000)\n"
         "    Type: zrSceneObject\n"
         "    ID: 1\n"
         "    Name: Avatar\n"
         "  Receivers\n"
         "    Receiver 0: (NULL)\n"
         "    Receiver 1\n"
         "      Contents: 0x00000000\n"
         "      Location: 00010020 (Flags: 0000)\n"
         "      Type: zrSceneObject\n"
         "      ID: 1\n"
         "      Name: Avatar\n"
         "  Timestamp: 1.23457e+06\n"
         "  Bcast Flags: 0x00040041\n"
         "    kBcastByType\n"
         "    kNetPropagate\n"
         "    (1<<18)\n"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case keeps one case's nodes and queue out of the next.
        DecodeHarness harness;
        const DecodeResult result = harness.decodeUnder(
            [](DisplayNode* root, ChunkQueue& queue) { decodeMessageHeader(root, queue); }, c.bytes);
        EXPECT_EQ(result.consumed, c.consumed);
        EXPECT_EQ(result.tree, c.tree);
    }
}

// Tests both ends of the named range, -1 to 1, and the first value beyond each end. The values -2
// and 2 must appear as signed numbers in red and still consume their 4 bytes.
TEST(GeneralMessages, ServerReplies) {
    runCreatableCases(withReturned({
        {"invalid", message(0x26F).i32(-1), 2 + kEmptyHeaderBytes + 4, kEmptyHeader + "  Reply: Invalid\n"},
        {"deny", message(0x26F).i32(0), 2 + kEmptyHeaderBytes + 4, kEmptyHeader + "  Reply: Deny\n"},
        {"affirm", message(0x26F).i32(1), 2 + kEmptyHeaderBytes + 4, kEmptyHeader + "  Reply: Affirm\n"},
        {"out of range", message(0x26F).i32(2), 2 + kEmptyHeaderBytes + 4,
         kEmptyHeader + "  Reply: 2 [fg=#ff0000]\n"},
        {"negative out of range", message(0x26F).i32(-2), 2 + kEmptyHeaderBytes + 4,
         kEmptyHeader + "  Reply: -2 [fg=#ff0000]\n"},
    }, "zrServerReplyMsg"));
}

// The 16 bytes are type, state, ID and event count, 4 each. The second case adds two events: type
// 12 consists of its type word alone, 4 bytes, and type 7 has two more bytes for its booleans, 6
// in all.
TEST(GeneralMessages, Notifications) {
    runCreatableCases(withReturned({
        {"no events", message(0x2ED).u32(4).f32(0.5f).u32(17).u32(0), 2 + kEmptyHeaderBytes + 16,
         kEmptyHeader + "  Type: Responder State Change\n  State: 0.5\n  ID: 17\n  Events\n"},
        {"unknown type goes on with the state", message(0x2ED).u32(7).f32(1).u32(3).u32(2).u32(12).u32(7).u8(1).u8(0),
         2 + kEmptyHeaderBytes + 16 + 4 + 6,
         kEmptyHeader +
             "  Type: 7 (Unknown) [fg=#ff0000]\n"
             "  State: 1\n"
             "  ID: 3\n"
             "  Events\n"
             "    Event 0\n"
             "      Type: ClickDrag\n"
             "    Event 1\n"
             "      Type: Activate\n"
             "      Active: True\n"
             "      Activate: False\n"},
    }, "zrNotifyMsg"));
}

TEST(GeneralMessages, LinkEffects) {
    ObjectIdRecord link;
    link.classId = 0x0B4;
    link.name = "Link";
    PayloadBuilder bytes = message(0x300).u32(2).u8(1);
    // The present link key accounts for 20 bytes of the expected size and the null animation key
    // below for 1. The effects value between them shows that both keys end where they should.
    appendKey(bytes, link).u32(0xABCDEF01u);
    appendKey(bytes, std::nullopt);
    runCreatableCases(withReturned({
        {"link effects", bytes, 2 + kEmptyHeaderBytes + 4 + 1 + 20 + 4 + 1,
         kEmptyHeader +
             "  Invisibility Level: 2\n"
             "  Leaving: True\n"
             "  Link Key\n"
             "    Contents: 0x00000000\n"
             "    Location: 00010020 (Flags: 0000)\n"
             "    Type: zrCloneSpawnModifier\n"
             "    ID: 1\n"
             "    Name: Link\n"
             "  Effects (Ignored): 0xabcdef01\n"
             "  Animation Key: (NULL)\n"},
    }, "zrLinkEffectsTriggerMsg"));
}

// Builds the same body for any command. The spawn point holds a literal %1, which must come out
// unchanged: a value put into a label must not be taken for another placeholder. The closing zero
// byte is a null avatar key.
PayloadBuilder interfaceCommand(uint8_t command) {
    PayloadBuilder out = message(0x363).u8(command).u32(0x12).safeString("Greenhouse01");
    out.safeString("Greenhouse01.cfg").safeString("SpawnMarker %1").u8(0);
    return out;
}

TEST(GeneralMessages, InterfaceManagerCommands) {
    // The strings take their length plus 2 bytes: 12 + 2, 16 + 2 and 14 + 2. The 1 and 4 before
    // them are the command and the page ID, the last 1 is the null key.
    const uint64_t size = 2 + kEmptyHeaderBytes + 1 + 4 + 14 + 18 + 16 + 1;
    const std::string rest =
        "  Page ID: 0x00000012\n"
        "  Age Name: Greenhouse01\n"
        "  Age Filename: Greenhouse01.cfg\n"
        "  Spawn Point: SpawnMarker %1\n"
        "  Avatar: (NULL)\n";
    // Commands 14 and 15 straddle the end of the name table. The text after the command is the
    // same in all three cases, since the command does not change the layout.
    runCreatableCases(withReturned({
        {"first", interfaceCommand(0), size, kEmptyHeader + "  Command: kAddInterface\n" + rest},
        {"last", interfaceCommand(14), size, kEmptyHeader + "  Command: kSetShareAgeInstanceGuid\n" + rest},
        {"out of range", interfaceCommand(15), size, kEmptyHeader + "  Command: 15 [fg=#ff0000]\n" + rest},
    }, "zrInputIfaceMgrMsg"));
}

// The flags are a parameter because they drive two output lines, the flag names and the channel.
// The %2 in the text checks again that values are not scanned for placeholders.
PayloadBuilder kiMessage(uint8_t command, uint32_t flags) {
    PayloadBuilder out = message(0x364).u8(command).safeString("Nadia").u32(2001);
    appendWideSafeString(out, "hi %2");
    return out.u32(flags).f32(2.5f).i32(-4);
}

TEST(GeneralMessages, KICommandsFlagsAndChannel) {
    // After the header come the command with 1 byte, the user with 7, the player ID with 4, the
    // wide text with 14, and then flags, delay and value with 4 each.
    const uint64_t size = 2 + kEmptyHeaderBytes + 1 + 7 + 4 + 14 + 4 + 4 + 4;
    const std::string tail = "  Delay: 2.5\n  Value: -4\n";
    const std::string head = "  User: Nadia\n  Player ID: 2001\n  String: hi %2\n";
    // The value 0x301 sets bits 0, 8 and 9, so it yields one flag and channel 3. With all bits
    // set, the channel byte must vanish from the flag word, leaving 0xffff00ff, and appear as 255.
    // Command 60 pins a name deep in the table, where a shift would show; 63 and 64 test its end.
    runCreatableCases(withReturned({
        {"flags with a channel", kiMessage(0, 0x301), size,
         kEmptyHeader + "  Command: kHACKChatMsg\n" + head +
             "  Flags: 0x00000001\n    kPrivateMsg\n  Channel: 3\n" + tail},
        {"all flag bits", kiMessage(63, 0xFFFFFFFF), size,
         kEmptyHeader + "  Command: kNoCommand\n" + head +
             "  Flags: 0xffff00ff\n    kPrivateMsg\n    kAdminMsg\n    kDead\n    kUNUSED1\n    kStatusMsg\n"
             "    kNeighborMsg\n    (1<<6)\n    (1<<7)\n    (1<<16)\n    (1<<17)\n    (1<<18)\n    (1<<19)\n"
             "    (1<<20)\n    (1<<21)\n    (1<<22)\n    (1<<23)\n    (1<<24)\n    (1<<25)\n    (1<<26)\n"
             "    (1<<27)\n    (1<<28)\n    (1<<29)\n    (1<<30)\n    (1<<31)\n  Channel: 255\n" + tail},
        {"command out of range", kiMessage(64, 0), size,
         kEmptyHeader + "  Command: 64 [fg=#ff0000]\n" + head + "  Flags: 0x00000000\n  Channel: 0\n" + tail},
        {"command 60", kiMessage(60, 0x10), size,
         kEmptyHeader + "  Command: kUpdatePelletScore\n" + head + "  Flags: 0x00000010\n    kStatusMsg\n  Channel: 0\n" +
             tail},
    }, "zxKIMsg"));
}

}  // namespace

#include "creatables/notify_events.h"

#include "protocol/display_nodes.h"
#include "testing/creatable_builder.h"
#include "testing/decode_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct EventCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t consumed;
    std::string tree;   // the lines under the event node
    std::string debug = "";
    bool messageMarked = false;
};

ObjectIdRecord named(const char* name) {
    ObjectIdRecord id;
    id.name = name;
    return id;
}

std::string keyLines(const char* label, const char* name) {
    return std::string("    ") + label + "\n"
           "      Contents: 0x00000000\n"
           "      Location: 00010020 (Flags: 0000)\n"
           "      Type: zrSceneObject\n"
           "      ID: 1\n"
           "      Name: " + name + "\n";
}

std::vector<uint8_t> event(uint32_t type, const std::function<void(PayloadBuilder&)>& fields = {}) {
    PayloadBuilder out;
    out.u32(type);
    if (fields) fields(out);
    return out.take();
}

constexpr uint64_t kKeyBytes = 1 + 1 + 6 + 2 + 4 + 2;   // plus the name's bytes

TEST(NotifyEvents, EveryEventType) {
    const std::vector<EventCase> cases = {
        {"collision", event(1, [](PayloadBuilder& b) { appendKey(appendKey(b.u8(1), named("A")), std::nullopt); }),
         4 + 1 + kKeyBytes + 1 + 1,
         "    Type: Collision\n    Enter: True\n" + keyLines("Hitter", "A") + "    Hittee: (NULL)\n"},
        {"picked", event(2, [](PayloadBuilder& b) {
             appendKey(appendKey(b, std::nullopt), std::nullopt).u8(0).f32(1).f32(2.5f).f32(-3);
         }),
         4 + 1 + 1 + 1 + 12,
         "    Type: Picked\n    Picker: (NULL)\n    Picked: (NULL)\n    Enabled: False\n    Hit Point: (1, 2.5, -3)\n"},
        {"control key", event(3, [](PayloadBuilder& b) { b.i32(-1).u8(1); }), 4 + 5,
         "    Type: ControlKey\n    Key: -1\n    Down: True\n"},
        {"variable", event(4, [](PayloadBuilder& b) { appendKey(b.safeString("Count").u32(1).f32(0.25f), std::nullopt); }),
         4 + 7 + 4 + 4 + 1,
         "    Type: Variable\n    Name: Count\n    Type: 1\n    Number: 0.25\n    Key: (NULL)\n"},
        {"facing", event(5, [](PayloadBuilder& b) { appendKey(appendKey(b, std::nullopt), named("B")).f32(0.5f).u8(1); }),
         4 + 1 + kKeyBytes + 1 + 4 + 1,
         "    Type: Facing\n    Facer: (NULL)\n" + keyLines("Facee", "B") + "    Dot: 0.5\n    Enabled: True\n"},
        {"contained", event(6, [](PayloadBuilder& b) { appendKey(appendKey(b, std::nullopt), std::nullopt).u8(0); }),
         4 + 3, "    Type: Contained\n    Container: (NULL)\n    Containee: (NULL)\n    Entering: False\n"},
        {"activate", event(7, [](PayloadBuilder& b) { b.u8(1).u8(0); }), 4 + 2,
         "    Type: Activate\n    Active: True\n    Activate: False\n"},
        {"callback", event(8, [](PayloadBuilder& b) { b.i32(-7); }), 8, "    Type: Callback\n    Type: -7\n"},
        {"responder state", event(9, [](PayloadBuilder& b) { b.i32(3); }), 8,
         "    Type: ResponderState\n    State: 3\n"},
        {"multi stage", event(10, [](PayloadBuilder& b) { appendKey(b.u32(2).u32(4000000000u), std::nullopt); }),
         4 + 9, "    Type: MultiStage\n    Stage: 2\n    Event: 4000000000\n    Avatar: (NULL)\n"},
        {"spawned", event(11, [](PayloadBuilder& b) { appendKey(appendKey(b, named("S")), std::nullopt); }),
         4 + kKeyBytes + 1 + 1, "    Type: Spawned\n" + keyLines("Spawner", "S") + "    Spawnee: (NULL)\n"},
        {"click drag", event(12), 4, "    Type: ClickDrag\n"},
        {"coop", event(13, [](PayloadBuilder& b) { b.u32(5).u16(65535); }), 4 + 6,
         "    Type: Coop\n    ID: 5\n    Serial: 65535\n"},
        {"offer link book", event(14, [](PayloadBuilder& b) { appendKey(b, std::nullopt).u32(8).u32(9); }), 4 + 9,
         "    Type: OfferLinkBook\n    Offerer: (NULL)\n    Target Age: 8\n    Offeree: 9\n"},
        {"book", event(15, [](PayloadBuilder& b) { b.u32(1).u32(2); }), 4 + 8,
         "    Type: Book\n    Event: 1\n    Link ID: 2\n"},
        {"climbing blocker hit", event(16, [](PayloadBuilder& b) { appendKey(b, std::nullopt); }), 4 + 1,
         "    Type: ClimbingBlockerHit\n    Blocker: (NULL)\n"},
        {"none", event(17), 4, "    Type: None\n"},
        {"invalid is unsupported", event(0, [](PayloadBuilder& b) { b.u32(1); }), 4,
         "    Type: Invalid\n    Unsupported proEventData type (0)\n", "Unsupported proEventData type (0)\n", true},
        {"unknown type", event(18, [](PayloadBuilder& b) { b.u32(1); }), 4,
         "    Type: 18 (Unknown) [fg=#ff0000]\n    Unsupported proEventData type (18)\n",
         "Unsupported proEventData type (18)\n", true},
        {"largest type", event(4294967295u), 4,
         "    Type: 4294967295 (Unknown) [fg=#ff0000]\n    Unsupported proEventData type (4294967295)\n",
         "Unsupported proEventData type (4294967295)\n", true},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeHarness harness;
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(0xEE);
        const DecodeResult result = harness.decodeUnder(
            [](DisplayNode* root, ChunkQueue& queue) { decodeNotifyEvent(addNode(root, "Event 0"), queue); },
            bytes);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.consumed, c.consumed);
        // Only the message's top node is marked; the event node keeps its look.
        EXPECT_EQ(result.tree, std::string(c.messageMarked ? "root [fg=#ff0000 bold]\n" : "root\n") + "  Event 0\n" + c.tree);
        EXPECT_EQ(result.debug, c.debug);
    }
}

}  // namespace

#include "creatables/object_keys.h"
#include "protocol/display_nodes.h"

#include "creatables/creatable_fields.h"
#include "testing/creatable_builder.h"
#include "testing/decode_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Step = std::function<void(DisplayNode* root, ChunkQueue& queue)>;

struct RecordCase {
    const char* name;
    Step step;
    std::vector<uint8_t> bytes;
    uint64_t consumed;
    std::string tree;
    std::string debug;
};

void runCases(const std::vector<RecordCase>& cases) {
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeHarness harness;
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(0xEE);   // whatever follows stays unread
        const DecodeResult result = harness.decodeUnder(c.step, bytes);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.consumed, c.consumed);
        EXPECT_EQ(result.tree, c.tree);
        EXPECT_EQ(result.debug, c.debug);
    }
}

Step key(const char* label) {
    return [label](DisplayNode* root, ChunkQueue& queue) { addKeyNode(root, QString::fromLatin1(label), queue); };
}
Step objectId(const char* label) {
    return [label](DisplayNode* root, ChunkQueue& queue) { addObjectIdNode(root, QString::fromLatin1(label), queue); };
}
Step bitVector(const char* label) {
    return [label](DisplayNode* root, ChunkQueue& queue) { addBitVectorNode(root, QString::fromLatin1(label), queue); };
}

std::vector<uint8_t> objectIdBytes(const ObjectIdRecord& id) {
    PayloadBuilder out;
    appendObjectId(out, id);
    return out.take();
}

TEST(ObjectKeys, KeysAndObjectIds) {
    ObjectIdRecord plain;
    plain.location = 0x0001ab02;
    plain.locationFlags = 0x1f;
    plain.classId = 0x001;
    plain.number = 42;
    plain.name = "Door";
    ObjectIdRecord clone = plain;
    clone.contents = 3;
    clone.loadMask = 0x0c;
    clone.cloneId = 7;
    clone.clonePlayerId = 123456;
    ObjectIdRecord unnamedClass = plain;
    unnamedClass.contents = 0x84;   // only bits 0 and 1 change the layout
    unnamedClass.classId = 0x13C;
    PayloadBuilder present;
    appendKey(present, plain);
    const std::string plainLines =
        "    Contents: 0x00000000\n"
        "    Location: 0001ab02 (Flags: 001f)\n"
        "    Type: zrSceneObject\n"
        "    ID: 42\n"
        "    Name: Door\n";
    runCases({
        {"null key", key("Sender"), {0}, 1, "root\n  Sender: (NULL)\n", ""},
        {"key with an object id", key("Sender"), present.take(), 1 + 1 + 6 + 2 + 4 + 2 + 4,
         "root\n  Sender\n" + plainLines, ""},
        {"object id with contents 0", objectId("Avatar Key"), objectIdBytes(plain), 1 + 6 + 2 + 4 + 2 + 4,
         "root\n  Avatar Key\n" + plainLines, ""},
        {"object id with load mask and clone ids", objectId("Clone Key"), objectIdBytes(clone),
         1 + 6 + 1 + 2 + 4 + 2 + 4 + 8,
         "root\n"
         "  Clone Key\n"
         "    Contents: 0x00000003\n"
         "      kHasCloneIDs\n"
         "      kHasLoadMask\n"
         "    Location: 0001ab02 (Flags: 001f)\n"
         "    Load Mask: 0c\n"
         "    Type: zrSceneObject\n"
         "    ID: 42\n"
         "    Name: Door\n"
         "    Clone ID: 7\n"
         "    Clone Player ID: 123456\n",
         ""},
        {"object id of a class without a name", objectId("Object"), objectIdBytes(unnamedClass),
         1 + 6 + 2 + 4 + 2 + 4,
         "root\n"
         "  Object\n"
         "    Contents: 0x00000084\n"
         "      (1<<2)\n"
         "      (1<<7)\n"
         "    Location: 0001ab02 (Flags: 001f)\n"
         "    Type: Unknown class ID (013c)\n"
         "    ID: 42\n"
         "    Name: Door\n",
         "Unknown class ID (013c)\n"},
        {"inverted name with an extra length word", objectId("Object"),
         [&] {
             PayloadBuilder out;
             out.u8(0).u32(1).u16(0).u16(0x200).u32(9);
             appendInvertedSafeString(out, "Lamp %1");
             return out.take();
         }(),
         1 + 6 + 2 + 4 + 4 + 7,
         "root\n"
         "  Object\n"
         "    Contents: 0x00000000\n"
         "    Location: 00000001 (Flags: 0000)\n"
         "    Type: zrObjRefMsg\n"
         "    ID: 9\n"
         "    Name: Lamp %1\n",
         ""},
    });
}

TEST(ObjectKeys, BitVectors) {
    runCases({
        {"no words", bitVector("Regions I Am In"), PayloadBuilder().u32(0), 4, "root\n  Regions I Am In\n", ""},
        {"members 0 and 63", bitVector("Regions"), PayloadBuilder().u32(2).u32(1).u32(0x80000000u), 12,
         "root\n  Regions\n    0\n    63\n", ""},
        {"members in ascending order", bitVector("Regions"), PayloadBuilder().u32(3).u32(0x30).u32(0).u32(0x2), 16,
         "root\n  Regions\n    4\n    5\n    65\n", ""},
    });
}

TEST(ObjectKeys, Locations) {
    runCases({
        {"location", [](DisplayNode* root, ChunkQueue& queue) { addLocationNode(root, "Location", queue); },
         PayloadBuilder().u32(0xdeadbeef).u16(0xabcd), 6, "root\n  Location: deadbeef (Flags: abcd)\n", ""},
    });
}

TEST(CreatableFields, FlagWordsShowEverySetBitByName) {
    constexpr BitNames kNames = makeBitNames({"kFirst", "kSecond", nullptr, ""});
    struct FlagCase {
        uint32_t value;
        std::string tree;
    };
    const FlagCase cases[] = {
        {0, "root\n  Flags: 0x00000000\n"},
        {3, "root\n  Flags: 0x00000003\n    kFirst\n    kSecond\n"},
        {0x8000000c, "root\n  Flags: 0x8000000c\n    (1<<2)\n    \n    (1<<31)\n"},
    };
    for (const FlagCase& c : cases) {
        DecodeHarness harness;
        const DecodeResult result = harness.decodeUnder(
            [&](DisplayNode* root, ChunkQueue&) { addFlagsNode(root, "Flags", c.value, kNames); }, {});
        EXPECT_EQ(result.tree, c.tree);
    }
}

TEST(CreatableFields, NamedValuesOutsideTheirTableAreRed) {
    static constexpr const char* kNames[] = {"kEntering", "kNormal"};
    static constexpr ValueNames kOneBased{1, kNames};
    static constexpr ValueNames kWithUnknownText{1, kNames, "Mode: %1 (Unknown)"};
    struct NamedCase {
        int64_t value;
        const ValueNames* names;
        std::string tree;
    };
    const NamedCase cases[] = {
        {1, &kOneBased, "root\n  Mode: kEntering\n"},
        {2, &kOneBased, "root\n  Mode: kNormal\n"},
        {0, &kOneBased, "root\n  Mode: 0 [fg=#ff0000]\n"},
        {3, &kOneBased, "root\n  Mode: 3 [fg=#ff0000]\n"},
        {-1, &kOneBased, "root\n  Mode: -1 [fg=#ff0000]\n"},
        {4294967295, &kWithUnknownText, "root\n  Mode: 4294967295 (Unknown) [fg=#ff0000]\n"},
    };
    for (const NamedCase& c : cases) {
        DecodeHarness harness;
        const DecodeResult result = harness.decodeUnder(
            [&](DisplayNode* root, ChunkQueue&) { addNamedValue(root, "Mode: %1", c.value, *c.names); }, {});
        EXPECT_EQ(result.tree, c.tree);
    }
}

TEST(CreatableFields, CountedStringsAreUtf8WithoutInversion) {
    DecodeHarness harness;
    const DecodeResult result = harness.decodeUnder(
        [](DisplayNode* root, ChunkQueue& queue) { fieldCountedString(queue, root, "Name: %1"); },
        PayloadBuilder().u16(4).hex("c3 a9 25 31").u8(0xEE));
    EXPECT_EQ(result.consumed, 6u);
    EXPECT_EQ(result.tree, "root\n  Name: \xc3\xa9%1\n");
}

}  // namespace

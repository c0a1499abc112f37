#include "creatables/creatable_dispatch.h"

#include "creatables/class_names.h"
#include "creatables/substream.h"
#include "protocol/display_nodes.h"
#include "testing/creatable_builder.h"
#include "testing/decode_harness.h"

#include <gtest/gtest.h>

namespace {

struct DispatchCase {
    const char* name;
    std::vector<uint8_t> bytes;   // class id first
    uint64_t size;                // as passed to decodeCreatable
    const char* returned;
    uint64_t consumed;
    std::string tree;             // the whole tree, root first
    std::string debug;
};

void runDispatchCases(const std::vector<DispatchCase>& cases) {
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeHarness harness;
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(0xEE);
        QString returned;
        const DecodeResult result = harness.decodeUnder(
            [&](DisplayNode* root, ChunkQueue& queue) {
                returned = decodeCreatable(addNode(addNode(root, "Message"), "Object"), queue, c.size);
            },
            bytes);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(returned.toStdString(), c.returned);
        EXPECT_EQ(result.consumed, c.consumed);
        EXPECT_EQ(result.tree, c.tree);
        EXPECT_EQ(result.debug, c.debug);
    }
}

TEST(CreatableDispatch, NullUnsupportedAndFieldlessClasses) {
    runDispatchCases({
        {"null creatable", PayloadBuilder().u16(0x8000), 0, "(NULL)", 2, "root\n  Message\n    Object\n", ""},
        {"unsupported class skipped by its size", PayloadBuilder().u16(0x201).zeros(8), 10, "zrNodeRefMsg", 10,
         "root [fg=#ff0000 bold]\n"
         "  Message [fg=#ff0000 bold]\n"
         "    Object [fg=#ff0000 bold]\n"
         "      Unsupported creatable (0201) [fg=#ff0000 bold]\n",
         "Unsupported creatable (0201)\n"},
        {"unsupported class of exactly its id", PayloadBuilder().u16(0x202), 2, "zrMessage", 2,
         "root [fg=#ff0000 bold]\n"
         "  Message [fg=#ff0000 bold]\n"
         "    Object [fg=#ff0000 bold]\n"
         "      Unsupported creatable (0202) [fg=#ff0000 bold]\n",
         "Unsupported creatable (0202)\n"},
        {"unknown class id", PayloadBuilder().u16(0x13C).zeros(3), 5, "Unknown class ID (013c)", 5,
         "root [fg=#ff0000 bold]\n"
         "  Message [fg=#ff0000 bold]\n"
         "    Object [fg=#ff0000 bold]\n"
         "      Unsupported creatable (013c) [fg=#ff0000 bold]\n",
         "Unsupported creatable (013c)\nUnknown class ID (013c)\n"},
        {"zrAvSeekTask", PayloadBuilder().u16(0x36C), 0, "zrAvSeekTask", 2, "root\n  Message\n    Object\n", ""},
        {"zrAvOneShotTask", PayloadBuilder().u16(0x36E), 0, "zrAvOneShotTask", 2, "root\n  Message\n    Object\n", ""},
        {"zrAvTaskSeek", PayloadBuilder().u16(0x390), 0, "zrAvTaskSeek", 2, "root\n  Message\n    Object\n", ""},
    });
}

// A size of 0 (or 1, which cannot hold even the class id) leaves the end of an
// unsupported object unknown. In a substream the rest of the substream is
// discarded; in a message queue, which holds the following messages too, the
// decoding of the message ends instead.
TEST(CreatableDispatch, UnsupportedClassOfUnknownSize) {
    const std::string redPath =
        "root [fg=#ff0000 bold]\n"
        "  Unsupported creatable (0201) [fg=#ff0000 bold]\n";
    for (const uint64_t size : {0, 1}) {
        SCOPED_TRACE(size);
        {
            DecodeHarness harness;
            const DecodeResult result = harness.decodeUnder(
                [&](DisplayNode* root, ChunkQueue& queue) { decodeCreatable(root, queue, size); },
                PayloadBuilder().u16(0x201).zeros(6));
            EXPECT_EQ(result.error, "Unsupported creatable (0201)");
            EXPECT_EQ(result.consumed, 2u);
            EXPECT_EQ(result.tree, redPath);
            EXPECT_EQ(result.debug, "Unsupported creatable (0201)\n");
        }
        {
            DecodeHarness harness;
            uint64_t left = 99;
            QString returned;
            const DecodeResult result = harness.decodeUnder(
                [&](DisplayNode* root, ChunkQueue&) {
                    Substream substream(PayloadBuilder().u16(0x201).zeros(6));
                    returned = decodeCreatable(root, substream.queue(), size);
                    left = substream.queue().remaining();
                },
                {});
            EXPECT_EQ(result.error, "");
            EXPECT_EQ(returned.toStdString(), "zrNodeRefMsg");
            EXPECT_EQ(left, 0u);
            EXPECT_EQ(result.tree, redPath);
            EXPECT_EQ(result.debug, "Unsupported creatable (0201)\n");
        }
    }
}

TEST(CreatableDispatch, SubstreamsAreKnownWhileTheyLive) {
    ChunkQueue messageQueue;
    EXPECT_FALSE(Substream::holds(messageQueue));
    const ChunkQueue* inner = nullptr;
    {
        Substream outer({1, 2});
        {
            Substream nested({3});
            inner = &nested.queue();
            EXPECT_TRUE(Substream::holds(outer.queue()));
            EXPECT_TRUE(Substream::holds(nested.queue()));
        }
        EXPECT_TRUE(Substream::holds(outer.queue()));
        EXPECT_FALSE(Substream::holds(*inner));
    }
}

TEST(CreatableDispatch, TableAscendsWithoutDuplicatesAndHoldsEveryDecodedClass) {
    struct Expected {
        uint16_t classId;
        const char* heading;
    };
    const Expected expected[] = {
        {0x218, nullptr}, {0x264, nullptr}, {0x265, nullptr}, {0x26B, nullptr}, {0x26F, nullptr},
        {0x27D, nullptr}, {0x298, nullptr}, {0x2AD, "<zrNetMessage>"}, {0x2AE, nullptr}, {0x2B1, nullptr},
        {0x2B8, nullptr}, {0x2CD, nullptr}, {0x2ED, nullptr}, {0x300, nullptr}, {0x329, nullptr},
        {0x32E, nullptr}, {0x347, nullptr}, {0x35C, nullptr}, {0x35D, "<zrArmatureBrain>"},
        {0x35E, "<zrArmatureBrain>"}, {0x360, nullptr}, {0x363, nullptr}, {0x364, nullptr}, {0x36B, nullptr},
        {0x36C, nullptr}, {0x36E, nullptr}, {0x370, nullptr}, {0x371, nullptr}, {0x38F, nullptr},
        {0x390, nullptr}, {0x3AC, nullptr}, {0x3B1, nullptr}, {0x3B3, nullptr}, {0x3B4, nullptr},
        {0x42D, "<zrArmatureBrain>"}, {0x453, "<zrArmatureBrain>"}, {0x488, nullptr}, {0x49E, "<zrArmatureBrain>"},
    };
    const auto decoders = creatableDecoders();
    ASSERT_EQ(decoders.size(), std::size(expected));
    for (std::size_t i = 1; i < decoders.size(); ++i) EXPECT_LT(decoders[i - 1].classId, decoders[i].classId);
    for (std::size_t i = 0; i < decoders.size(); ++i) {
        SCOPED_TRACE(expected[i].classId);
        EXPECT_EQ(decoders[i].classId, expected[i].classId);
        EXPECT_EQ(std::string(decoders[i].heading ? decoders[i].heading : ""),
                  std::string(expected[i].heading ? expected[i].heading : ""));
        EXPECT_NE(decoders[i].decode, nullptr);
    }
}

}  // namespace

#include "protocol/gatekeeper_decoder.h"

#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <gtest/gtest.h>

namespace {

struct GateKeeperCase {
    const char* name;
    int direction;
    std::vector<uint8_t> bytes;
    bool recognised;
    uint64_t consumed;
    std::string tree;
    std::string debug;
};

TEST(GateKeeperDecoder, DecodesEveryMessage) {
    const GateKeeperCase cases[] = {
        {"ping request", 0, PayloadBuilder().u16(0).u32(5).u32(7).u32(0), true, 14,
         "00000.000 --> Cli2GateKeeper_PingRequest [fg=#800080]\n"
         "  Ping Time: 5 ms\n"
         "  Trans ID: 7\n", ""},
        {"ping with payload is bold", 0, PayloadBuilder().u16(0).u32(5).u32(7).u32(3).hex("01 02 03"), true, 17,
         "00000.000 --> Cli2GateKeeper_PingRequest [fg=#800080 bold]\n"
         "  Ping Time: 5 ms\n"
         "  Trans ID: 7\n"
         "  Payload: 3 bytes\n", ""},
        {"ping reply", 1, PayloadBuilder().u16(0).u32(4294967295u).u32(1).u32(0), true, 14,
         "00000.000 <-- GateKeeper2Cli_PingReply [fg=#800080]\n"
         "  Ping Time: 4294967295 ms\n"
         "  Trans ID: 1\n", ""},
        {"file server request", 0, PayloadBuilder().u16(1).u32(3).u8(2), true, 7,
         "00000.000 --> Cli2GateKeeper_FileSrvIpAddressRequest [fg=#800080]\n"
         "  Trans ID: 3\n"
         "  Patcher: True\n", ""},
        {"auth server request", 0, PayloadBuilder().u16(2).u32(8), true, 6,
         "00000.000 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n"
         "  Trans ID: 8\n", ""},
        {"file server reply", 1, PayloadBuilder().u16(1).u32(2).netString("10.0.0.1"), true, 24,
         "00000.000 <-- GateKeeper2Cli_FileSrvIpAddressReply [fg=#800080]\n"
         "  Trans ID: 2\n"
         "  Address: 10.0.0.1\n", ""},
        {"auth server reply", 1, PayloadBuilder().u16(2).u32(9).netString("ab"), true, 12,
         "00000.000 <-- GateKeeper2Cli_AuthSrvIpAddressReply [fg=#800080]\n"
         "  Trans ID: 9\n"
         "  Address: ab\n", ""},
        {"invalid request", 0, PayloadBuilder().u16(3).u32(1), false, 2,
         "00000.000 --> Invalid Cli2GateKeeper message (3) [fg=#ff0000 bold]\n",
         "Invalid Cli2GateKeeper message (3)\n"},
        {"invalid reply", 1, PayloadBuilder().u16(65535), false, 2,
         "00000.000 <-- Invalid GateKeeper2Cli message (65535) [fg=#ff0000 bold]\n",
         "Invalid GateKeeper2Cli message (65535)\n"},
    };
    for (const GateKeeperCase& c : cases) expectMessageDecodes(decodeGateKeeper, c);
}

TEST(GateKeeperDecoder, PingPayloadAbove64MiBEndsTheMessageBeforeItIsSkipped) {
    DecodeHarness harness;
    const DecodeResult tooLarge =
        harness.decode(decodeGateKeeper, 0, PayloadBuilder().u16(0).u32(5).u32(7).u32(0xFFFFFFFF).zeros(8));
    EXPECT_EQ(tooLarge.error, "Field too large (4294967295 bytes)");
    EXPECT_EQ(tooLarge.consumed, 14u);
    EXPECT_EQ(tooLarge.tree, "00000.000 --> Cli2GateKeeper_PingRequest [fg=#800080]\n  Ping Time: 5 ms\n  Trans ID: 7\n");
    harness.clear();
    const DecodeResult largest =
        harness.decode(decodeGateKeeper, 0, PayloadBuilder().u16(0).u32(5).u32(7).u32(64u << 20).zeros(8));
    EXPECT_EQ(largest.error, "Message incomplete: no more data");
    EXPECT_EQ(largest.consumed, 22u);
}

TEST(GateKeeperDecoder, TopNodeCarriesTheTimeText) {
    DecodeHarness harness;
    const DecodeResult result = harness.decode(decodeGateKeeper, 0, PayloadBuilder().u16(2).u32(1), 123456789);
    EXPECT_EQ(result.tree, "00012.345 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n  Trans ID: 1\n");
}

TEST(GateKeeperDecoder, WireTextWithPlaceholdersIsShownAsItStands) {
    DecodeHarness harness;
    const DecodeResult result = harness.decode(decodeGateKeeper, 1, PayloadBuilder().u16(2).u32(1).netString("%1%2"));
    EXPECT_EQ(result.tree,
              "00000.000 <-- GateKeeper2Cli_AuthSrvIpAddressReply [fg=#800080]\n  Trans ID: 1\n  Address: %1%2\n");
}

}  // namespace

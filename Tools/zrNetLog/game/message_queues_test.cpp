#include "game/message_queues.h"

#include "capture/log_file.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::vector<uint8_t> authRequest(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId); }
std::vector<uint8_t> authReply(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId).netString("a"); }

class Drain : public ::testing::Test {
protected:
    void push(int protocolIndex, int direction, std::vector<uint8_t> payload, uint32_t stamp = 0) {
        queues.push(LogRecord{protocolIndex, direction, stamp, std::move(payload)});
    }
    DisplayTree tree;
    MessageQueues queues;
    DebugCapture debug;
};

TEST_F(Drain, ShowsClientToServerMessagesOfAProtocolFirst) {
    push(0, 1, authReply(1), 20000);
    push(0, 0, authRequest(2), 30000);
    push(0, 1, authReply(3), 40000);
    push(0, 0, authRequest(4), 50000);
    EXPECT_TRUE(queues.drain(tree));
    ASSERT_EQ(tree.topCount(), 4);
    EXPECT_EQ(tree.top(0)->text(), "00000.003 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
    EXPECT_EQ(tree.top(1)->text(), "00000.005 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
    EXPECT_EQ(tree.top(2)->text(), "00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply");
    EXPECT_EQ(tree.top(3)->text(), "00000.004 <-- GateKeeper2Cli_AuthSrvIpAddressReply");
    EXPECT_FALSE(queues.queue(0, 0).hasChunk());
}

TEST_F(Drain, MessageCutShortIsShownIncompleteAndTheQueueCleared) {
    push(0, 0, PayloadBuilder().u16(0).u32(5), 10000);
    EXPECT_TRUE(queues.drain(tree));
    EXPECT_EQ(describeTree(tree),
              "00000.001 --> Cli2GateKeeper_PingRequest [fg=#ff0000 bold]\n"
              "  Ping Time: 5 ms\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
    EXPECT_EQ(debug.text(), "[addNodes]\nMessage incomplete: no more data\n");
    EXPECT_FALSE(queues.queue(0, 0).hasChunk());
}

TEST_F(Drain, CutBeforeTheTopNodeAddsAnIncompleteTopNode) {
    push(0, 1, {0x00}, 20000);
    queues.drain(tree);
    EXPECT_EQ(describeTree(tree),
              "00000.002 <-- Incomplete message [fg=#ff0000 bold]\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
}

TEST_F(Drain, TrailingEmptyRecordShowsNothing) {
    push(0, 0, authRequest(1));
    push(0, 0, {});
    queues.drain(tree);
    EXPECT_EQ(tree.topCount(), 1);
    EXPECT_EQ(debug.text(), "");
    EXPECT_FALSE(queues.queue(0, 0).hasChunk());
}

TEST_F(Drain, EmptyRecordStampLabelsTheNextMessage) {
    push(0, 0, {}, 70000);
    push(0, 0, authRequest(1), 80000);
    queues.drain(tree);
    ASSERT_EQ(tree.topCount(), 1);
    EXPECT_EQ(tree.top(0)->text(), "00000.007 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
}

TEST_F(Drain, InvalidMessageDiscardsTheRestOfItsQueueOnly) {
    push(0, 0, PayloadBuilder().u16(9).u32(0));
    push(0, 0, authRequest(1));
    push(0, 1, authReply(2));
    queues.drain(tree);
    EXPECT_EQ(describeTree(tree),
              "00000.000 --> Invalid Cli2GateKeeper message (9) [fg=#ff0000 bold]\n"
              "00000.000 <-- GateKeeper2Cli_AuthSrvIpAddressReply [fg=#800080]\n"
              "  Trans ID: 2\n"
              "  Address: a\n");
}

TEST_F(Drain, QueuedLogFileDecodesOncePerLoad) {
    std::FILE* file = std::tmpfile();
    writeLogEntry(file, 0, 10000, authRequest(1));
    writeLogEntry(file, 1, 20000, authReply(2));
    for (int load = 0; load < 2; ++load) {
        std::rewind(file);
        EXPECT_EQ(queueLogFile(file, 0, queues), 2u);
        queues.drain(tree);
    }
    std::fclose(file);
    ASSERT_EQ(tree.topCount(), 4);
    EXPECT_EQ(tree.top(0)->text(), "00000.001 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
    EXPECT_EQ(tree.top(1)->text(), "00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply");
    EXPECT_EQ(tree.top(2)->text(), "00000.001 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
    EXPECT_EQ(tree.top(3)->text(), "00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply");
}

}  // namespace

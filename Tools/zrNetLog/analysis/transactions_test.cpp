#include "analysis/transactions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Transactions, ResponseTimeIsTheDifferenceOfTheTimeTexts) {
    struct Case {
        uint32_t request, reply;
        int64_t ms;
    };
    const Case cases[] = {
        {123450000, 124000000, 55},     // 12.345 -> 12.400
        {123459999, 124000000, 55},     // the time texts' milliseconds, not the stamps' difference (54.0001)
        {10000, 10000, 0},
        {4294960000u, 50000, 5},        // 429.496 -> 429.501 (wrapped stamp 50000)
        {0, 4294967295u, 429496},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request << " -> " << c.reply);
        EXPECT_EQ(responseMs(c.request, c.reply), c.ms);
    }
}

TEST(Transactions, GeneratedLineTexts) {
    EXPECT_EQ(replyLineText(124000000, 1, u"Auth2Cli_AcctLoginReply", 55),
              "[Reply: 00012.400 <-- Auth2Cli_AcctLoginReply, 55 ms]");
    EXPECT_EQ(requestLineText(123450000, 0, u"Cli2Auth_AcctLoginRequest", 55),
              "[Request: 00012.345 --> Cli2Auth_AcctLoginRequest, 55 ms]");
    EXPECT_EQ(noReplyText(), "[No reply]");
    EXPECT_EQ(noRequestText(), "[No request]");
    DisplayTree tree;
    DisplayNode* top = tree.appendTopNode("00012.345 --> Cli2Auth_AcctLoginRequest");
    tree.appendChild(top, "Trans ID: 77");
    const DisplayNode* line = addGeneratedLine(top, noReplyText());
    EXPECT_EQ(top->lastChild(), line);
    EXPECT_TRUE(line->isItalic());
    EXPECT_EQ(line->foreground(), kGeneratedColour);
    EXPECT_EQ(transIdOf(*top), 77u);
}

TEST(Transactions, TheTransIdIsALineRightBelowTheTop) {
    DisplayTree tree;
    DisplayNode* ping = tree.appendTopNode("t --> Cli2Auth_PingRequest");
    tree.appendChild(ping, "Ping Time: 5 ms");
    tree.appendChild(ping, "Trans ID: 4294967295");
    EXPECT_EQ(transIdOf(*ping), 4294967295u);
    DisplayNode* deep = tree.appendTopNode("t <-- Game2Cli_PropagateBuffer");
    tree.appendChild(tree.appendChild(deep, "zrNetMsgLoadClone"), "Trans ID: 3");
    EXPECT_EQ(transIdOf(*deep), std::nullopt);
    DisplayNode* bad = tree.appendTopNode("t <-- x");
    tree.appendChild(bad, "Trans ID: many");
    EXPECT_EQ(transIdOf(*bad), std::nullopt);
}

// One timeline, as the matcher is fed: a stamp, a direction, a Trans ID, and
// the request expected for each reply (-1: none).
TEST(Transactions, EachReplyBelongsToTheLatestRequestOfItsTransId) {
    struct Message {
        uint64_t stamp;
        int direction;
        uint32_t transId;
        int64_t expectedRequest;
    };
    constexpr uint64_t kTurn = uint64_t(1) << 32;
    const std::vector<Message> timeline = {
        {5, 1, 9, -1},          // 0: a reply before any request
        {10, 0, 1, 0},          // 1: request
        {10, 1, 1, 1},          // 2: equal stamps: the request came first
        {12, 1, 1, 1},          // 3: a second reply of the same request
        {20, 0, 1, 0},          // 4: the Trans ID reused
        {25, 1, 1, 4},          // 5: belongs to the reuse
        {30, 0, 2, 0},          // 6: never answered
        {40, 0, 3, 0},          // 7
        {40 + kTurn - 1, 1, 3, 7},   // 8: just within one turn
        {50, 0, 4, 0},          // 9 (stamps below are unwrapped; the feed stays in order)
    };
    TransactionMatcher matcher;
    for (std::size_t i = 0; i < timeline.size(); ++i) {
        const Message& m = timeline[i];
        if (m.stamp == 50) continue;
        if (m.direction == 0) {
            matcher.request(i, m.transId, m.stamp);
            continue;
        }
        SCOPED_TRACE(i);
        const std::optional<uint64_t> request = matcher.reply(m.transId, m.stamp);
        if (m.expectedRequest < 0)
            EXPECT_EQ(request, std::nullopt);
        else
            EXPECT_EQ(request, std::optional<uint64_t>(uint64_t(m.expectedRequest)));
    }
    // One turn of the clock after it, a request is forgotten.
    TransactionMatcher late;
    late.request(1, 3, 40);
    EXPECT_EQ(late.reply(3, 40 + kTurn), std::nullopt);
}

TEST(Transactions, ResponseTimeSummaryByHand) {
    ResponseTimes times;
    EXPECT_EQ(times.summary(), std::nullopt);
    for (const int64_t ms : {40, 10, 30, 20}) times.addAnswered(ms);
    times.addUnanswered();
    EXPECT_EQ(times.count(), 5u);
    EXPECT_EQ(times.answered(), 4u);
    EXPECT_EQ(times.unanswered(), 1u);
    ResponseTimes::Summary even = *times.summary();
    EXPECT_EQ(even.min, 10);
    EXPECT_EQ(even.max, 40);
    EXPECT_DOUBLE_EQ(even.mean, 25.0);
    EXPECT_DOUBLE_EQ(even.median, 25.0);
    EXPECT_EQ(even.p95, 40);   // rank ceil(3.8) = 4
    ResponseTimes many;
    for (int64_t ms = 1; ms <= 21; ++ms) many.addAnswered(ms);
    EXPECT_DOUBLE_EQ(many.summary()->median, 11.0);
    EXPECT_EQ(many.summary()->p95, 20);   // rank ceil(19.95) = 20
}

}  // namespace

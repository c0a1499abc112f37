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

namespace {

// One protocol's timeline: direction, stamp, Trans ID (none: 0xffffffff).
struct TimelineMessage {
    int direction;
    uint32_t stamp;
    uint32_t transId;
};
constexpr uint32_t kNoId = 0xffffffffu;

const std::vector<TimelineMessage> kTimeline = {
    {1, 5, 9},          // s0: a reply before any request
    {0, 10, 1},         // c0
    {1, 10, 1},         // s1: equal stamps, after its request
    {0, 11, kNoId},     // c1: no Trans ID
    {1, 12, 1},         // s2: a second reply of c0
    {0, 20, 1},         // c2: the Trans ID reused
    {1, 25, 1},         // s3: belongs to c2
    {0, 30, 2},         // c3: never answered
    {1, 31, kNoId},     // s4
    {0, 40, 4},         // c4
    {1, 45, 4},         // s5
};

// What every order of feeding must give: each reply's request, each request's replies.
void expectThePairs(const PairingScope& scope) {
    EXPECT_EQ(scope.requestOf(0), std::optional<std::optional<uint32_t>>(std::optional<uint32_t>()));
    EXPECT_EQ(scope.requestOf(1), std::optional<std::optional<uint32_t>>(0u));
    EXPECT_EQ(scope.requestOf(2), std::optional<std::optional<uint32_t>>(0u));
    EXPECT_EQ(scope.requestOf(3), std::optional<std::optional<uint32_t>>(2u));
    EXPECT_EQ(scope.requestOf(5), std::optional<std::optional<uint32_t>>(4u));
    EXPECT_EQ(scope.repliesOf(0), (std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{1, 2})));
    EXPECT_EQ(scope.repliesOf(1), std::nullopt);   // no Trans ID: no request
    EXPECT_EQ(scope.repliesOf(2), (std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{3})));
    EXPECT_EQ(scope.repliesOf(3), (std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{})));
    EXPECT_EQ(scope.repliesOf(4), (std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{5})));
    // 8 bytes for each request with a Trans ID (4) and each reply paired (4).
    EXPECT_EQ(scope.heldBytes(), 8u * 8u);
}

void offer(PairingScope& scope, const TimelineMessage& message) {
    scope.offer(message.direction, message.stamp,
                message.transId == kNoId ? std::nullopt : std::optional<uint32_t>(message.transId));
}

}  // namespace

// However the two directions' decodings interleave, the pairs are those of
// the timeline; what waits for the other direction is not settled yet.
TEST(PairingScope, EveryOrderOfOfferingGivesTheTimelinesPairs) {
    std::vector<TimelineMessage> direction[2];
    for (const TimelineMessage& message : kTimeline) direction[message.direction].push_back(message);
    {
        SCOPED_TRACE("in time order");
        PairingScope scope;
        for (const TimelineMessage& message : kTimeline) offer(scope, message);
        scope.end(0);
        scope.end(1);
        expectThePairs(scope);
    }
    for (const int first : {0, 1}) {
        SCOPED_TRACE(first == 0 ? "client to server first" : "server to client first");
        PairingScope scope;
        for (const TimelineMessage& message : direction[first]) offer(scope, message);
        // Nothing of the other direction is known: what might pair with it waits.
        if (first == 1) EXPECT_EQ(scope.requestOf(1), std::nullopt);
        if (first == 0) EXPECT_EQ(scope.repliesOf(3), std::nullopt);
        scope.end(first);
        for (const TimelineMessage& message : direction[1 - first]) offer(scope, message);
        scope.end(1 - first);
        expectThePairs(scope);
    }
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "interleaved, seed " << seed);
        PairingScope scope;
        std::size_t next[2] = {0, 0};
        uint32_t bits = seed * 2654435761u;
        while (next[0] < direction[0].size() || next[1] < direction[1].size()) {
            bits = bits * 1103515245u + 12345u;
            int pick = int((bits >> 16) & 1);
            if (next[pick] == direction[pick].size()) pick = 1 - pick;
            offer(scope, direction[pick][next[pick]++]);
            if (next[pick] == direction[pick].size()) scope.end(pick);
        }
        expectThePairs(scope);
    }
}

// A live capture: a direction whose queue waits for records has offered
// everything there is, so that the other direction's messages need not wait
// for it; a reply that comes later updates its request.
TEST(PairingScope, ACaughtUpDirectionHoldsNothingBackAndALaterReplyUpdatesItsRequest) {
    PairingScope scope(true);
    bool caughtUp[2] = {false, false};
    scope.setCaughtUpCheck(0, [&] { return caughtUp[0]; });
    scope.setCaughtUpCheck(1, [&] { return caughtUp[1]; });
    scope.offer(0, 100, 7u);
    EXPECT_EQ(scope.repliesOf(0), std::nullopt);   // a reply at stamp 100 could still come first... after it
    caughtUp[1] = true;
    scope.recheck();
    // Known as a request now, but its reply may still come: no "[No reply]".
    EXPECT_EQ(scope.repliesOf(0), std::nullopt);
    EXPECT_EQ(scope.takeChanged(), (std::vector<std::pair<int, uint32_t>>{{0, 0}}));
    caughtUp[0] = true;
    scope.offer(1, 150, 7u);
    EXPECT_EQ(scope.requestOf(0), std::optional<std::optional<uint32_t>>(0u));
    EXPECT_EQ(scope.repliesOf(0), (std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{0})));
    EXPECT_EQ(scope.takeChanged(), (std::vector<std::pair<int, uint32_t>>{{1, 0}, {0, 0}}));
    // A reply behind a direction that has not caught up waits for it.
    caughtUp[0] = caughtUp[1] = false;   // both queues busy again
    scope.offer(0, 200, kNoId);
    scope.offer(1, 300, 9u);
    EXPECT_EQ(scope.requestOf(1), std::nullopt);
    scope.offer(0, 250, 9u);
    EXPECT_EQ(scope.requestOf(1), std::nullopt);   // a request at 300 could still come first
    scope.offer(0, 301, kNoId);
    EXPECT_EQ(scope.requestOf(1), std::optional<std::optional<uint32_t>>(2u));
    // At the end, an unanswered request is known to be one.
    scope.offer(0, 400, 11u);
    EXPECT_EQ(scope.repliesOf(4), std::nullopt);
    scope.end(1);
    EXPECT_EQ(scope.repliesOf(4), (std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{})));
}

// What the pairs cost: 8 bytes for each request and each reply paired, and
// half that where most messages pair (GateKeeper, Auth); the same pairs found.
TEST(PairingScope, PairsCostAtMostEightBytesAPairedMessage) {
    struct Case {
        const char* what;
        uint32_t everyNth;   // one message in this many carries a Trans ID
        double bytesPerPaired;
    };
    for (const Case c : {Case{"every message pairs", 1, 4.1}, Case{"one in a hundred", 100, 8.0}}) {
        SCOPED_TRACE(c.what);
        PairingScope scope;
        constexpr uint32_t kMessages = 100000;
        uint64_t paired = 0;
        for (uint32_t i = 0; i < kMessages; ++i) {
            const bool carries = i % c.everyNth == 0;
            scope.offer(0, i * 20, carries ? std::optional<uint32_t>(i) : std::nullopt);
            scope.offer(1, i * 20 + 10, carries ? std::optional<uint32_t>(i) : std::nullopt);
            paired += carries ? 2 : 0;
        }
        scope.end(0);
        scope.end(1);
        EXPECT_LE(double(scope.heldBytes()), c.bytesPerPaired * double(paired));
        for (uint32_t i = 0; i < kMessages; i += 997) {
            if (i % c.everyNth != 0) continue;
            EXPECT_EQ(scope.requestOf(i), std::optional<std::optional<uint32_t>>(i));
            EXPECT_EQ(scope.repliesOf(i), (std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{i})));
        }
    }
}

// The window keeps an entry per message and decodes the message again from
// its records when it is opened: what it decodes again must be exactly what
// the first decoding showed, and what a drain of the same records shows.
#include "window/store_decoding.h"

#include "game/message_decoders.h"
#include "game/message_queues.h"
#include "testing/decode_harness.h"
#include "testing/hostile_messages.h"
#include "testing/payload_builder.h"
#include "testing/sample_traffic.h"
#include "window/capture_decoding.h"
#include "window/traffic_model.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

using Payloads = std::vector<std::vector<uint8_t>>;

// Decodes a direction's records as a load does, to the end of its sealed store.
std::vector<MessageEntry> firstDecoding(const StoreInfo& store, uint32_t storeId, TopLineTable& table) {
    StoreDecoder decoder(store, storeId, StoreDecoder::AfterClear::StopDecoding, table, {});
    decoder.start();
    while (!decoder.isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const SegmentedList<MessageEntry> decoded = decoder.takeDecoded();
    std::vector<MessageEntry> entries;
    for (uint64_t i = 0; i < decoded.size(); ++i) entries.push_back(decoded[i]);
    return entries;
}

// The records of each direction of a protocol, as a loaded log holds them.
struct Records {
    int protocolIndex;
    Payloads directions[2];
};

// What a drain of all records shows (the client-to-server messages, then the
// server-to-client ones), and its debug text.
std::pair<std::string, std::string> drained(const Records& records) {
    MessageQueues queues;
    DebugCapture debug;
    for (int direction = 0; direction < 2; ++direction)
        for (const auto& payload : records.directions[direction])
            queues.push(LogRecord{records.protocolIndex, direction, uint32_t(payload.size() * 10000), payload});
    DisplayTree tree;
    queues.drain(tree);
    return {describeTree(tree), debug.text()};
}

// What the window shows of the same records: each direction decoded from a
// store, then every message decoded again from its entry; and the debug text
// of the first decoding, and of the second (which must say nothing).
struct Shown {
    std::string trees;
    std::string topLines;
    std::string firstDebug;
    std::string againDebug;
};

Shown shownByTheWindow(const Records& records) {
    Shown shown;
    TopLineTable table;
    for (int direction = 0; direction < 2; ++direction) {
        StoreInfo store{std::make_shared<RecordStore>(), records.protocolIndex, direction};
        for (const auto& payload : records.directions[direction])
            store.store->append(payload, uint32_t(payload.size() * 10000));
        store.store->seal();
        std::vector<MessageEntry> entries;
        {
            DebugCapture debug;
            entries = firstDecoding(store, 0, table);
            shown.firstDebug += debug.text();
        }
        DebugCapture debug;
        for (const MessageEntry& entry : entries) {
            const std::unique_ptr<DisplayTree> tree = decodeMessageAgain(entry, store);
            EXPECT_EQ(tree->topCount(), 1);
            shown.trees += describeTree(*tree);
            const TopLine line = topLineOf(entry, store.store->timeStampAt(entry.front()), table);
            const DisplayNode& top = *tree->firstTop();
            EXPECT_EQ(line.text, top.text());
            EXPECT_EQ(line.hasForeground, top.hasForeground());
            EXPECT_EQ(line.foreground, top.foreground());
            EXPECT_EQ(line.bold, top.isBold());
            EXPECT_EQ(line.hasChildren, top.firstChild() != nullptr);
            shown.topLines += line.text.toStdString() + '\n';
        }
        shown.againDebug += debug.text();
    }
    return shown;
}

// The payloads of a direction cut into records at random places: messages
// that span records, records that hold several messages, empty records.
Payloads recut(const Payloads& payloads, std::mt19937& random) {
    std::vector<uint8_t> stream;
    for (const auto& payload : payloads) stream.insert(stream.end(), payload.begin(), payload.end());
    Payloads records;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t size = std::min<std::size_t>(stream.size() - at, random() % 90);
        records.emplace_back(stream.begin() + long(at), stream.begin() + long(at + size));
        at += size;
    }
    return records;
}

Records sampleOf(int protocolIndex, std::size_t exchanges, uint32_t seed) {
    Records records{protocolIndex, {}};
    for (const LogRecord& record : sampleRecords(protocolIndex, exchanges, seed))
        records.directions[record.direction].push_back(record.payload);
    return records;
}

// An ordinary message of the sample traffic in a direction.
std::vector<uint8_t> sampleMessage(int protocolIndex, int direction, uint32_t seed) {
    return sampleOf(protocolIndex, 40, seed).directions[direction].at(0);
}

void expectTheWindowShowsWhatTheDrainShows(const Records& records) {
    const auto [tree, debug] = drained(records);
    const Shown shown = shownByTheWindow(records);
    EXPECT_EQ(shown.trees, tree);
    EXPECT_EQ(shown.firstDebug, debug);
    EXPECT_EQ(shown.againDebug, "");
    std::string topLines;
    for (std::size_t at = 0; at < tree.size();) {
        const std::size_t end = tree.find('\n', at);
        const std::string line = tree.substr(at, end - at);
        if (line.rfind(' ', 0) != 0) topLines += line.substr(0, line.find(" [")) + '\n';
        at = end + 1;
    }
    EXPECT_EQ(shown.topLines, topLines);
}

TEST(DecodedAgain, SampleTrafficOfEachProtocolAsRecordedAndCutAnew) {
    std::mt19937 random(5);
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        SCOPED_TRACE(logFileNameOf(protocolIndex));
        Records records = sampleOf(protocolIndex, 120, 3);
        expectTheWindowShowsWhatTheDrainShows(records);
        for (auto& direction : records.directions) direction = recut(direction, random);
        expectTheWindowShowsWhatTheDrainShows(records);
    }
}

TEST(DecodedAgain, ErrorsInvalidMessagesBudgetsAndALastMessageCutShort) {
    // GateKeeper: a ping whose payload claims more than a field may hold (the
    // rest of its record is passed over), an invalid message (the rest of the
    // direction is dropped, as a clear of the whole file's queue drops it).
    Records gateKeeper{kGateKeeper, {}};
    gateKeeper.directions[0] = {PayloadBuilder().u16(2).u32(1), PayloadBuilder().u16(0).u32(5).u32(6).u32(0x7fffffff),
                                PayloadBuilder().u16(2).u32(2), PayloadBuilder().u16(77).u32(3),
                                PayloadBuilder().u16(2).u32(4)};
    gateKeeper.directions[1] = {PayloadBuilder().u16(2).u32(8).netString("host"), PayloadBuilder().u16(2).u32(9)};
    expectTheWindowShowsWhatTheDrainShows(gateKeeper);

    // Game: messages over their budgets, between ordinary ones.
    Records game = sampleOf(kGame, 4, 9);
    game.directions[1].push_back(nestedGameMessagesPayload(3, 40u << 20));
    game.directions[1].push_back(sampleMessage(kGame, 1, 10));
    game.directions[1].push_back(denseRelevanceRegionsPayload(40000));
    game.directions[1].push_back(sampleMessage(kGame, 1, 11));
    expectTheWindowShowsWhatTheDrainShows(game);

    // Auth: a node list over the node budget, and a last message cut short.
    Records auth = sampleOf(kAuth, 3, 4);
    auth.directions[1].push_back(longNodeListPayload(1100000));
    std::vector<uint8_t> cut = sampleMessage(kAuth, 1, 12);
    cut.resize(cut.size() / 2);
    auth.directions[1].push_back(cut);
    expectTheWindowShowsWhatTheDrainShows(auth);
}

// A live capture: each queue is decoded on its own, so a message waiting for
// the rest of its bytes holds back no other queue, even while a message of
// another queue waits too.
class LiveDecoding : public ::testing::Test {
protected:
    LiveDecoding() : capture(model, {}), client(capture.captureStarted()) {}

    // Shows what is decoded until the model holds the given number of messages.
    bool showUntil(uint64_t messages) {
        for (int i = 0; i < 5000; ++i) {
            capture.showDecoded(model);
            if (model.messageCount() >= messages) return model.messageCount() == messages;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The trees of the messages shown, once every decoder of an ended capture
    // has ended too: a request shows "[No reply]" only then.
    std::string shown() {
        for (int i = 0; i < 5000 && capture.isDecoding(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        capture.showDecoded(model);
        std::string text;
        for (uint64_t i = 0; i < model.messageCount(); ++i) text += describeTree(*model.tree(i, 10000));
        return text;
    }

    TrafficModel model;
    CaptureDecoding capture;
    CaptureSink::Capture* client;
    DebugCapture debug;
};

TEST_F(LiveDecoding, TwoStalledMessagesHoldBackNoOtherQueue) {
    client->push(LogRecord{kGame, 0, 10000, {2, 0}});                  // a propagated buffer, cut short
    client->push(LogRecord{kGateKeeper, 0, 20000, {2, 0, 1, 0}});      // a request missing two bytes
    client->push(LogRecord{kAuth, 0, 30000, PayloadBuilder().u16(1).u32(9)});
    client->push(LogRecord{kAuth, 0, 40000, PayloadBuilder().u16(1).u32(10)});
    ASSERT_TRUE(showUntil(2));
    client->push(LogRecord{kGateKeeper, 0, 50000, {0, 0}});
    ASSERT_TRUE(showUntil(3));
    capture.captureEnded(client);
    ASSERT_TRUE(showUntil(4));
    EXPECT_EQ(shown(),
              "00000.003 --> Cli2Auth_ClientRegisterRequest [fg=#0000ff]\n"
              "  Build ID: 9\n"
              "00000.004 --> Cli2Auth_ClientRegisterRequest [fg=#0000ff]\n"
              "  Build ID: 10\n"
              "00000.002 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n"
              "  Trans ID: 1\n"
              "  [No reply] [fg=#808080]\n"
              "00000.001 --> Cli2Game_PropagateBuffer [fg=#ff0000 bold]\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
}

TEST_F(LiveDecoding, AnInvalidMessagePassesOverWhatIsQueuedThenDecodingGoesOn) {
    client->push(LogRecord{kGateKeeper, 0, 10000, PayloadBuilder().u16(77).u32(1)});
    ASSERT_TRUE(showUntil(1));
    client->push(LogRecord{kGateKeeper, 0, 20000, PayloadBuilder().u16(2).u32(5)});
    capture.captureEnded(client);
    ASSERT_TRUE(showUntil(2));
    EXPECT_EQ(shown(),
              "00000.001 --> Invalid Cli2GateKeeper message (77) [fg=#ff0000 bold]\n"
              "00000.002 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n"
              "  Trans ID: 5\n"
              "  [No reply] [fg=#808080]\n");
    EXPECT_EQ(debug.text(), "Invalid Cli2GateKeeper message (77)\n");
}

// Clients read at the same time are captures of their own: a message cut
// across two records of one client is never completed by another's bytes.
TEST_F(LiveDecoding, RecordsOfClientsReadAtOnceNeverMix) {
    CaptureSink::Capture* second = capture.captureStarted();
    client->push(LogRecord{kGateKeeper, 0, 10000, {2, 0, 1, 0}});   // a request missing two bytes
    second->push(LogRecord{kGateKeeper, 0, 20000, PayloadBuilder().u16(2).u32(7)});
    ASSERT_TRUE(showUntil(1));
    second->push(LogRecord{kGateKeeper, 0, 30000, {2, 0}});          // a request missing its Trans ID
    client->push(LogRecord{kGateKeeper, 0, 40000, {0, 0}});
    ASSERT_TRUE(showUntil(2));
    capture.captureEnded(client);
    capture.captureEnded(second);
    ASSERT_TRUE(showUntil(3));
    EXPECT_EQ(shown(),
              "00000.002 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n"
              "  Trans ID: 7\n"
              "  [No reply] [fg=#808080]\n"
              "00000.001 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n"
              "  Trans ID: 1\n"
              "  [No reply] [fg=#808080]\n"
              "00000.003 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#ff0000 bold]\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
    for (int i = 0; i < 5000 && capture.isDecoding(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(capture.isDecoding());
}

}  // namespace

// The window's search decodes messages again, several at a time; the node it
// finds must be the one a walk over the whole tree in pre-order finds.
#include "window/tree_search.h"

#include "testing/decode_harness.h"
#include "testing/preorder_walk.h"
#include "testing/sample_traffic.h"
#include "window/displayed_messages.h"
#include "window/traffic_model.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A model holding sample traffic of every protocol, as loads leave it.
class SearchOver : public ::testing::Test {
protected:
    SearchOver() {
        for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
            StoreInfo stores[2] = {{std::make_shared<RecordStore>(), protocolIndex, 0},
                                   {std::make_shared<RecordStore>(), protocolIndex, 1}};
            for (const LogRecord& record : sampleRecords(protocolIndex, 150, 21 + protocolIndex))
                stores[record.direction].store->append(record.payload, record.timeStamp);
            for (StoreInfo& store : stores) {
                store.store->seal();
                StoreDecoder decoder(store, model.addStore(store), StoreDecoder::AfterClear::StopDecoding,
                                     model.topLines(), {});
                decoder.start();
                while (!decoder.isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                model.append(decoder.takeDecoded());
            }
        }
    }

    std::optional<NodeRef> search(const QString& wanted, NodeRef start, bool backwards) {
        TreeSearch search(shown, {wanted, backwards, start});
        std::optional<NodeRef> found;
        QEventLoop loop;
        QObject::connect(&search, &TreeSearch::finished, &loop,
                         [&](std::optional<NodeRef> match, std::shared_ptr<const DisplayTree>) {
                             found = match;
                             loop.quit();
                         });
        search.start();
        loop.exec();
        return found;
    }

    // Every search from each start for each text, both ways, finds what the walk finds.
    template <typename Starts, typename Texts>
    void expectWhatTheWalkFinds(const PreOrderWalk& walk, const Starts& starts, const Texts& texts) {
        for (const NodeRef& start : starts) {
            for (const QString& text : texts) {
                for (const bool backwards : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "start " << start.message << "/" << start.node << " text '"
                                                    << text.toStdString() << "'" << (backwards ? " backwards" : ""));
                    const std::optional<NodeRef> expected = walk.next(text, start, backwards);
                    const std::optional<NodeRef> found = search(text, start, backwards);
                    ASSERT_EQ(found.has_value(), expected.has_value());
                    if (found) EXPECT_EQ(*found, *expected);
                }
            }
        }
    }

    TrafficModel model;
    DisplayedMessages shown{model};
};

TEST_F(SearchOver, FindsWhatAWalkInPreOrderFinds) {
    ASSERT_GT(model.messageCount(), 600u);
    const PreOrderWalk walk(model);
    const uint64_t last = model.messageCount() - 1;
    const NodeRef starts[] = {{0, 0}, {last / 2, 0}, {last / 2, 1}, {last / 3, 2}, {last, 0}, {0, 1}};
    const QString texts[] = {"", "trans id", "PINGREQUEST", "<--", "00000.", "Build ID: 1",
                             "no node says this", "Game2Cli", "Cli2Auth_AcctLoginRequest"};
    expectWhatTheWalkFinds(walk, starts, texts);
}

// Behind a display filter the search goes over the messages shown only, and
// names them as the view does.
TEST_F(SearchOver, FindsWithinTheMessagesAFilterKeeps) {
    shown.setFilter(DisplayFilter::parse(u"s2c"));
    QEventLoop wait;
    QObject::connect(&shown, &DisplayedMessages::filterApplied, &wait, &QEventLoop::quit);
    if (shown.isEvaluating()) wait.exec();
    ASSERT_GT(shown.messageCount(), 100u);
    ASSERT_LT(shown.messageCount(), model.messageCount());
    const PreOrderWalk walk(shown);
    const uint64_t last = shown.messageCount() - 1;
    const NodeRef starts[] = {{0, 0}, {last / 2, 1}, {last, 0}};
    const QString texts[] = {"trans id", "-->", "Reply", ""};
    expectWhatTheWalkFinds(walk, starts, texts);
}

TEST_F(SearchOver, ACancelledSearchSaysNothing) {
    TreeSearch search(shown, {"no node says this", false, {}});
    bool finished = false;
    QObject::connect(&search, &TreeSearch::finished, [&] { finished = true; });
    search.start();
    search.cancel();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(finished);
}

}  // namespace

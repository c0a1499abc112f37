#include "testing/sample_traffic.h"
#include "protocol/display_nodes.h"

#include "game/message_queues.h"
#include "analysis/tree_writer.h"
#include "testing/decode_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every node of the tree, in pre-order.
void forEachNode(const DisplayTree& tree, const std::function<void(const DisplayNode&)>& visit) {
    std::function<void(const DisplayNode&)> walk = [&](const DisplayNode& node) {
        visit(node);
        for (const DisplayNode* child = node.firstChild(); child; child = child->nextSibling()) walk(*child);
    };
    for (int i = 0; i < tree.topCount(); ++i) walk(*tree.top(i));
}

// The generator is only useful if what it writes decodes cleanly: no red
// node, nothing on the debug channel, every message shown.
TEST(SampleTraffic, DecodesWithoutAnyError) {
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        if (sampleExchangeFor(protocolIndex) == nullptr) continue;
        SCOPED_TRACE(logFileNameOf(protocolIndex));
        const std::vector<LogRecord> records = sampleRecords(protocolIndex, 300, 11);
        ASSERT_FALSE(records.empty());
        DisplayTree tree;
        MessageQueues queues;
        DebugCapture debug;
        std::size_t nonEmpty = 0;
        for (const LogRecord& record : records) {
            nonEmpty += record.payload.empty() ? 0 : 1;
            queues.push(record);
        }
        queues.drain(tree);
        EXPECT_EQ(debug.text(), "");
        EXPECT_EQ(std::size_t(tree.topCount()), nonEmpty);
        int redNodes = 0;
        forEachNode(tree, [&](const DisplayNode& node) {
            if (styleOf(node).foreground == QStringLiteral("#ff0000")) ++redNodes;
        });
        EXPECT_EQ(redNodes, 0);
    }
}

}  // namespace

#include "testing/sample_traffic.h"

#include "capture/message_queues.h"
#include "dump/tree_writer.h"
#include "protocol/message_decoders.h"
#include "testing/decode_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every node of the tree, in pre-order.
void forEachNode(const QTreeWidget& tree, const std::function<void(const QTreeWidgetItem&)>& visit) {
    std::function<void(const QTreeWidgetItem&)> walk = [&](const QTreeWidgetItem& node) {
        visit(node);
        for (int i = 0; i < node.childCount(); ++i) walk(*node.child(i));
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(*tree.topLevelItem(i));
}

// The generator is only useful if what it writes decodes cleanly: no red
// node, nothing on the debug channel, every message shown.
TEST(SampleTraffic, DecodesWithoutAnyError) {
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        if (sampleExchangeFor(protocolIndex) == nullptr || messageDecoderFor(protocolIndex) == nullptr) continue;
        SCOPED_TRACE(logFileNameOf(protocolIndex));
        const std::vector<LogRecord> records = sampleRecords(protocolIndex, 300, 11);
        ASSERT_FALSE(records.empty());
        QTreeWidget tree;
        MessageQueues queues;
        DebugCapture debug;
        std::size_t nonEmpty = 0;
        for (const LogRecord& record : records) {
            nonEmpty += record.payload.empty() ? 0 : 1;
            queues.push(record);
        }
        queues.drain(&tree);
        EXPECT_EQ(debug.text(), "");
        EXPECT_EQ(std::size_t(tree.topLevelItemCount()), nonEmpty);
        int redNodes = 0;
        forEachNode(tree, [&](const QTreeWidgetItem& node) {
            if (styleOf(node, tree.font().family()).foreground == QStringLiteral("#ff0000")) ++redNodes;
        });
        EXPECT_EQ(redNodes, 0);
    }
}

}  // namespace

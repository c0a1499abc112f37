#pragma once

#include "protocol/display_nodes.h"

#include "diagnostics/debug_channel.h"
#include "protocol/chunk_queue.h"
#include "game/message_decoders.h"


#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Collects what the debug channel receives while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
    DebugSink previous_;
};

// The tree as lines of text in pre-order, two spaces per depth, each node's
// style after its text: "name [fg=#800080 bold family=Courier New]".
std::string describeTree(const DisplayTree& tree);
// The same for the window's widget tree.
std::string describeTree(const QTreeWidget& tree);
std::string describeNode(const QTreeWidgetItem& node, int depth = 0);
std::string describeNode(const DisplayNode& node, int depth = 0);

struct DecodeResult {
    bool recognised = false;
    uint64_t consumed = 0;    // bytes the decoder took from the queue
    std::string tree;         // describeTree of everything decoded so far
    std::string debug;        // what the debug channel received
    std::string error;        // the text of a DecodeError that ended the message
};

// Runs decoders over payload bytes in a closed queue, into a tree of its own.
class DecodeHarness {
public:
    // One message decoder call on the bytes.
    DecodeResult decode(MessageDecoder decoder, int direction, const std::vector<uint8_t>& bytes,
                        uint32_t timeStamp = 0);
    // Any decoding step under a fresh top-level node "root".
    DecodeResult decodeUnder(const std::function<void(DisplayNode* root, ChunkQueue& queue)>& step,
                             const std::vector<uint8_t>& bytes);

    DisplayTree& tree() { return tree_; }
    void clear() { tree_.clear(); }

private:
    DecodeResult run(const std::function<void(ChunkQueue& queue)>& step, const std::vector<uint8_t>& bytes);

    DisplayTree tree_;
};

// Checks one table row of a message decoder's test: the row names the case and
// gives the direction, the bytes, whether the identifier is recognised, the
// bytes consumed, the tree and the debug text (and, where the row has one, the
// error that ends the message). One byte after the message must stay unread.
template <typename Case>
void expectMessageDecodes(MessageDecoder decoder, const Case& c) {
    SCOPED_TRACE(c.name);
    DecodeHarness harness;
    std::vector<uint8_t> bytes = c.bytes;
    bytes.push_back(0xEE);
    const DecodeResult result = harness.decode(decoder, c.direction, bytes);
    EXPECT_EQ(result.recognised, c.recognised);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_EQ(result.tree, c.tree);
    EXPECT_EQ(result.debug, c.debug);
    if constexpr (requires { c.error; })
        EXPECT_EQ(result.error, c.error);
    else
        EXPECT_EQ(result.error, "");
}

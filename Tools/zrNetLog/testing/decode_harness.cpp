#include "testing/decode_harness.h"

#include "dump/tree_writer.h"
#include "protocol/decode_error.h"
#include "protocol/message_budget.h"
#include "protocol/payload_readers.h"

DebugCapture::DebugCapture() {
    previous_ = setDebugSink([this](std::string_view text) { text_.append(text); });
}

DebugCapture::~DebugCapture() { setDebugSink(std::move(previous_)); }

std::string describeNode(const QTreeWidgetItem& node, int depth) {
    const QTreeWidget* tree = node.treeWidget();
    const NodeStyle style = styleOf(node, tree ? tree->font().family() : QString());
    std::string line = std::string(std::size_t(depth) * 2, ' ') + escapedNodeText(node.text(0)).toStdString();
    std::string attributes;
    if (style.foreground) attributes += " fg=" + style.foreground->toStdString();
    if (style.bold) attributes += " bold";
    if (style.family) attributes += " family=" + style.family->toStdString();
    if (!attributes.empty()) line += " [" + attributes.substr(1) + "]";
    line += '\n';
    for (int i = 0; i < node.childCount(); ++i) line += describeNode(*node.child(i), depth + 1);
    return line;
}

std::string describeTree(const QTreeWidget& tree) {
    std::string text;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) text += describeNode(*tree.topLevelItem(i));
    return text;
}

DecodeHarness::DecodeHarness() {
    tree_.setColumnCount(1);
    tree_.setHeaderHidden(true);
}

DecodeResult DecodeHarness::decode(MessageDecoder decoder, int direction, const std::vector<uint8_t>& bytes,
                                   uint32_t timeStamp) {
    bool recognised = false;
    DecodeResult result = decodeUnder(
        [&](QTreeWidgetItem* root, ChunkQueue& queue) {
            delete root;   // message decoders make their own top node
            recognised = decoder(&tree_, timeText(timeStamp), direction, queue);
        },
        bytes);
    result.recognised = recognised;
    return result;
}

DecodeResult DecodeHarness::decodeUnder(const std::function<void(QTreeWidgetItem*, ChunkQueue&)>& step,
                                        const std::vector<uint8_t>& bytes) {
    DebugCapture capture;
    startMessageBudget();   // a step under "root" has no top node to start one
    ChunkQueue queue(false);
    queue.push(bytes, 0);
    DecodeResult result;
    auto* root = new QTreeWidgetItem(QStringList{QStringLiteral("root")});
    tree_.addTopLevelItem(root);
    try {
        step(root, queue);
        result.recognised = true;
    } catch (const DecodeError& error) {
        result.error = error.what();
    }
    result.consumed = queue.consumed();
    result.tree = describeTree(tree_);
    result.debug = capture.text();
    return result;
}

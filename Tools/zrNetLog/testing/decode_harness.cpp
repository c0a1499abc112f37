#include "testing/decode_harness.h"
#include "protocol/display_nodes.h"

#include "analysis/tree_writer.h"

#include <QBrush>
#include <QFont>
#include "protocol/decode_error.h"
#include "protocol/message_budget.h"
#include "protocol/payload_readers.h"

DebugCapture::DebugCapture() {
    previous_ = setDebugSink([this](std::string_view text) { text_.append(text); });
}

DebugCapture::~DebugCapture() { setDebugSink(std::move(previous_)); }

std::string describeNode(const DisplayNode& node, int depth) {
    const NodeStyle style = styleOf(node);
    std::string line = std::string(std::size_t(depth) * 2, ' ') + escapedNodeText(node.text()).toStdString();
    std::string attributes;
    if (style.foreground) attributes += " fg=" + style.foreground->toStdString();
    if (style.bold) attributes += " bold";
    if (style.family) attributes += " family=" + style.family->toStdString();
    if (!attributes.empty()) line += " [" + attributes.substr(1) + "]";
    line += '\n';
    for (const DisplayNode* child = node.firstChild(); child != nullptr; child = child->nextSibling())
        line += describeNode(*child, depth + 1);
    return line;
}

std::string describeTree(const DisplayTree& tree) {
    std::string text;
    for (const DisplayNode* top = tree.firstTop(); top != nullptr; top = top->nextSibling()) text += describeNode(*top);
    return text;
}

std::string describeNode(const QTreeWidgetItem& node, int depth) {
    std::string line = std::string(std::size_t(depth) * 2, ' ') + escapedNodeText(node.text(0)).toStdString();
    std::string attributes;
    const QVariant foreground = node.data(0, Qt::ForegroundRole);
    if (foreground.isValid())
        attributes += " fg=" + foreground.value<QBrush>().color().name(QColor::HexRgb).toLower().toStdString();
    const QVariant font = node.data(0, Qt::FontRole);
    if (font.isValid() && font.value<QFont>().bold()) attributes += " bold";
    if (font.isValid() && font.value<QFont>().family() == QLatin1String(kFixedPitchFamily))
        attributes += " family=" + std::string(kFixedPitchFamily);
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

DecodeResult DecodeHarness::decode(MessageDecoder decoder, int direction, const std::vector<uint8_t>& bytes,
                                   uint32_t timeStamp) {
    bool recognised = false;
    DecodeResult result = run(
        [&](ChunkQueue& queue) { recognised = decoder(&tree_, timeText(timeStamp), direction, queue); }, bytes);
    result.recognised = recognised;
    return result;
}

DecodeResult DecodeHarness::decodeUnder(const std::function<void(DisplayNode*, ChunkQueue&)>& step,
                                        const std::vector<uint8_t>& bytes) {
    startMessageBudget();   // a step under "root" has no top node to start one
    DisplayNode* root = tree_.appendTopNode(QStringLiteral("root"));
    DecodeResult result = run([&](ChunkQueue& queue) { step(root, queue); }, bytes);
    if (result.error.empty()) result.recognised = true;
    return result;
}

DecodeResult DecodeHarness::run(const std::function<void(ChunkQueue&)>& step, const std::vector<uint8_t>& bytes) {
    DebugCapture capture;
    ChunkQueue queue;
    queue.push(bytes, 0);
    DecodeResult result;
    try {
        step(queue);
    } catch (const DecodeError& error) {
        result.error = error.what();
    }
    result.consumed = queue.consumed();
    result.tree = describeTree(tree_);
    result.debug = capture.text();
    return result;
}

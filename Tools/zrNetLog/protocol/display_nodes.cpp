/*
 * Builds the tree of decoded lines and holds the steps that decoders share for writing to it.
 * DisplayTree places nodes in blocks and links them into sibling lists, while the free functions
 * on top of it add the node budget, the styles and the error reports. A message begins with
 * addTopNode, which starts the budget that each addNode then draws on. Node pointers stay valid
 * until clear() or the end of the tree.
 */
#include "protocol/display_nodes.h"

#include "diagnostics/debug_channel.h"
#include "protocol/message_budget.h"

// A negative index skips the loop and gives nullptr, as does one past the last child.
DisplayNode* DisplayNode::child(int index) const {
    DisplayNode* node = firstChild_;
    for (; node != nullptr && index > 0; --index) node = node->nextSibling_;
    return index == 0 ? node : nullptr;
}

DisplayTree::~DisplayTree() { clear(); }

DisplayNode* DisplayTree::newNode(QString text) {
    // The vector holds pointers to the blocks, so its growth moves no node and the links between
    // nodes stay good.
    if (blocks_.empty() || usedInLastBlock_ == kNodesPerBlock) {
        blocks_.push_back(std::make_unique<Block>());
        usedInLastBlock_ = 0;
    }
    DisplayNode* node = new (blocks_.back()->node(usedInLastBlock_++)) DisplayNode;
    node->text_ = std::move(text);
    node->tree_ = this;
    ++nodeCount_;
    return node;
}

DisplayNode* DisplayTree::appendTopNode(QString text) {
    DisplayNode* node = newNode(std::move(text));
    if (lastTop_ != nullptr)
        lastTop_->nextSibling_ = node;
    else
        firstTop_ = node;
    lastTop_ = node;
    ++topCount_;
    ++topsAppended_;
    return node;
}

DisplayNode* DisplayTree::appendChild(DisplayNode* parent, QString text) {
    DisplayNode* node = newNode(std::move(text));
    node->parent_ = parent;
    if (parent->lastChild_ != nullptr)
        parent->lastChild_->nextSibling_ = node;
    else
        parent->firstChild_ = node;
    parent->lastChild_ = node;
    ++parent->childCount_;
    return node;
}

void DisplayTree::detachLastChild(DisplayNode* parent) {
    DisplayNode* last = parent->lastChild_;
    if (last == nullptr) return;
    DisplayNode* before = nullptr;
    // Siblings are linked forwards only, so finding the new last child means a walk from the
    // first; the cost grows with the number of children.
    for (DisplayNode* child = parent->firstChild_; child != last; child = child->nextSibling_) before = child;
    if (before == nullptr)
        parent->firstChild_ = nullptr;
    else
        before->nextSibling_ = nullptr;
    parent->lastChild_ = before;
    --parent->childCount_;
    // The detached node now counts as a top-level one for topLevelNodeOf, though it is not in the
    // top list. nodeCount_ stays as it is, because the node keeps its place in the block.
    last->parent_ = nullptr;
}

DisplayNode* DisplayTree::top(int index) const {
    DisplayNode* node = firstTop_;
    for (; node != nullptr && index > 0; --index) node = node->nextSibling_;
    return index == 0 ? node : nullptr;
}

void DisplayTree::clear() {
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
        // Every block but the last is full: 300 nodes are 256 in the first and 44 in the second.
        // The destructors must be called by hand, since a block is raw bytes to the compiler and
        // the node texts would otherwise leak.
        const std::size_t used = block + 1 == blocks_.size() ? usedInLastBlock_ : kNodesPerBlock;
        for (std::size_t index = 0; index < used; ++index) blocks_[block]->node(index)->~DisplayNode();
    }
    if (blocks_.size() > 1) blocks_.resize(1);
    usedInLastBlock_ = 0;
    nodeCount_ = 0;
    firstTop_ = lastTop_ = nullptr;
    topCount_ = 0;
}

const DisplayNode* nextInPreOrder(const DisplayNode* node, const DisplayNode* root) {
    if (node->firstChild() != nullptr) return node->firstChild();
    // Climbs until a node has a next sibling. The test against root comes before the look at the
    // sibling, so the walk does not run on into the next message when root is a top node. The node
    // must lie in root's subtree, or the climb would go past the top level.
    for (; node != root; node = node->parent())
        if (node->nextSibling() != nullptr) return node->nextSibling();
    return nullptr;
}

const DisplayNode* nodeAtPreOrder(const DisplayNode* root, uint32_t index) {
    const DisplayNode* node = root;
    for (; node != nullptr && index > 0; --index) node = nextInPreOrder(node, root);
    return node;
}

QString arrowText(int direction) { return direction == 0 ? QStringLiteral("-->") : QStringLiteral("<--"); }

DisplayNode* addTopNode(DisplayTree* tree, const QString& timeText, int direction, const QString& name,
                        NodeColour colour) {
    // The start must come before the charge; the other way round, the top node would be charged to
    // the previous message and could be refused for its sake.
    startMessageBudget();
    chargeDisplayNode();
    DisplayNode* node =
        tree->appendTopNode(timeText + QLatin1Char(' ') + arrowText(direction) + QLatin1Char(' ') + name);
    node->setForeground(colour);
    return node;
}

DisplayNode* addNode(DisplayNode* parent, const QString& text) {
    // Charged before the append, so a refused node leaves the tree unchanged.
    chargeDisplayNode();
    return parent->tree().appendChild(parent, text);
}

void setBold(DisplayNode* node) { node->setBold(); }

void setForeground(DisplayNode* node, NodeColour colour) { node->setForeground(colour); }

void setFixedPitch(DisplayNode* node) { node->setFixedPitch(); }

DisplayNode* topLevelNodeOf(DisplayNode* node) {
    while (node->parent() != nullptr) node = node->parent();
    return node;
}

void markMessageBad(DisplayNode* node) {
    DisplayNode* top = topLevelNodeOf(node);
    top->setBold();
    top->setForeground(kErrorColour);
}

void showMessageError(DisplayNode* topNode, const QString& text) {
    QString shown = text;
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    // Outside the budget: the line must appear also when the budget ended the message.
    topNode->tree().appendChild(topNode, shown)->setForeground(kErrorColour);
    markMessageBad(topNode);
}

void reportMessageError(DisplayNode* topNode, const std::string& text) {
    showMessageError(topNode, QString::fromStdString(text));
    std::string debugText = "[addNodes]\n" + text;
    // The prefix keeps debugText from being empty, so back() is valid even for an empty error
    // text.
    if (debugText.back() != '\n') debugText += '\n';
    // Uncapped, so the limit on a message's debug lines cannot hold back the error that ended it.
    debugChannelUncapped(debugText);
}

bool rejectInvalidMessage(DisplayTree* tree, const QString& timeText, int direction, const char* protocolName,
                          uint32_t identifier) {
    const QString protocol = QString::fromLatin1(protocolName);
    const QString message = direction == 0 ? QStringLiteral("Cli2") + protocol : protocol + QStringLiteral("2Cli");
    DisplayNode* top = addTopNode(tree, timeText, direction,
                                  QStringLiteral("Invalid %1 message (%2)").arg(message).arg(identifier), kErrorColour);
    top->setBold();
    debugChannel(QStringLiteral("Invalid %1 message (%2)\n").arg(message).arg(identifier).toStdString());
    // Passed on as the decoder's result, this makes decodeNextMessage answer MustBeCleared.
    return false;
}

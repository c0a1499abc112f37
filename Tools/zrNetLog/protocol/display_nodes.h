#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Colours of display nodes, as 0xRRGGBB: those of the top nodes of each
// protocol, and of errors.
using NodeColour = uint32_t;
inline constexpr NodeColour kGateKeeperColour = 0x800080;   // dark magenta
inline constexpr NodeColour kAuthColour = 0x0000ff;         // blue
inline constexpr NodeColour kGameColour = 0x008000;         // dark green
inline constexpr NodeColour kErrorColour = 0xff0000;        // red

// The family of a fixed-pitch node, at the point size of the tree's font.
inline constexpr const char* kFixedPitchFamily = "Courier New";

class DisplayTree;

// One line of the decoded traffic: a text, how it is drawn, and the lines
// below it. Nodes belong to their DisplayTree, which frees them together.
class DisplayNode {
public:
    DisplayNode(const DisplayNode&) = delete;
    DisplayNode& operator=(const DisplayNode&) = delete;

    const QString& text() const { return text_; }
    void setText(QString text) { text_ = std::move(text); }

    // nullptr for a top node.
    DisplayNode* parent() const { return parent_; }
    DisplayNode* firstChild() const { return firstChild_; }
    DisplayNode* lastChild() const { return lastChild_; }
    DisplayNode* nextSibling() const { return nextSibling_; }
    int childCount() const { return int(childCount_); }
    // Steps through the siblings: walk them with firstChild/nextSibling instead.
    DisplayNode* child(int index) const;
    DisplayTree& tree() const { return *tree_; }

    bool hasForeground() const { return (style_ & kHasForeground) != 0; }
    NodeColour foreground() const { return style_ & kColourMask; }
    bool isBold() const { return (style_ & kBold) != 0; }
    bool isFixedPitch() const { return (style_ & kFixedPitch) != 0; }
    // Italic marks a line the viewer computed (a pairing), not one decoded.
    bool isItalic() const { return (style_ & kItalic) != 0; }

    void setForeground(NodeColour colour) { style_ = (style_ & ~kColourMask) | (colour & kColourMask) | kHasForeground; }
    void setBold() { style_ |= kBold; }
    // A fixed-pitch font replaces the node's font, boldness included.
    void setFixedPitch() { style_ = (style_ & ~kBold) | kFixedPitch; }
    void setItalic() { style_ |= kItalic; }

private:
    friend class DisplayTree;
    DisplayNode() = default;

    static constexpr uint32_t kColourMask = 0x00ffffff;
    static constexpr uint32_t kHasForeground = 1u << 24;
    static constexpr uint32_t kBold = 1u << 25;
    static constexpr uint32_t kFixedPitch = 1u << 26;
    static constexpr uint32_t kItalic = 1u << 27;

    QString text_;
    DisplayTree* tree_ = nullptr;
    DisplayNode* parent_ = nullptr;
    DisplayNode* firstChild_ = nullptr;
    DisplayNode* lastChild_ = nullptr;
    DisplayNode* nextSibling_ = nullptr;
    uint32_t childCount_ = 0;
    uint32_t style_ = 0;
};

// The nodes that decoders write: top nodes (one per message) in the order
// they were appended, each with its subtree. The tree owns every node and
// frees them all at once.
class DisplayTree {
public:
    DisplayTree() = default;
    ~DisplayTree();
    DisplayTree(const DisplayTree&) = delete;
    DisplayTree& operator=(const DisplayTree&) = delete;

    DisplayNode* appendTopNode(QString text);
    DisplayNode* appendChild(DisplayNode* parent, QString text);
    // Unlinks the parent's last child (and its subtree), which stays in the
    // tree's memory until clear().
    void detachLastChild(DisplayNode* parent);

    int topCount() const { return int(topCount_); }
    DisplayNode* firstTop() const { return firstTop_; }
    DisplayNode* lastTop() const { return lastTop_; }
    // Steps through the top nodes: walk them with firstTop/nextSibling instead.
    DisplayNode* top(int index) const;
    uint64_t nodeCount() const { return nodeCount_; }
    // Top nodes appended since the tree was made, whatever was cleared since:
    // tells whether a decoder appended one.
    uint64_t topsAppended() const { return topsAppended_; }

    // Frees every node.
    void clear();

private:
    DisplayNode* newNode(QString text);

    // Nodes are made in blocks of raw room, and clear() keeps the first block
    // for the next message: a decoder that clears its tree after each small
    // message allocates nothing for its nodes.
    static constexpr std::size_t kNodesPerBlock = 256;
    struct Block {
        alignas(DisplayNode) unsigned char room[kNodesPerBlock * sizeof(DisplayNode)];
        DisplayNode* node(std::size_t index) { return reinterpret_cast<DisplayNode*>(room) + index; }
    };
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t usedInLastBlock_ = 0;   // nodes made in the last block
    uint64_t nodeCount_ = 0;
    DisplayNode* firstTop_ = nullptr;
    DisplayNode* lastTop_ = nullptr;
    uint32_t topCount_ = 0;
    uint64_t topsAppended_ = 0;
};

// The node after this one in pre-order within the subtree of root (root
// included), or nullptr at the subtree's end.
const DisplayNode* nextInPreOrder(const DisplayNode* node, const DisplayNode* root);
// The node of the subtree of root at a pre-order index (0 is root itself);
// nullptr beyond its end.
const DisplayNode* nodeAtPreOrder(const DisplayNode* root, uint32_t index);

// "-->" for client to server (direction 0), "<--" otherwise.
QString arrowText(int direction);

// Appends a message's top node, "<time> --> <name>", at the end of the
// tree's top level, in the given colour. It starts the message's budget
// (message_budget.h) and counts as its first node.
DisplayNode* addTopNode(DisplayTree* tree, const QString& timeText, int direction, const QString& name,
                        NodeColour colour);

// Appends a child node with the given text; throws MessageOverBudget instead
// when the message already has all the nodes it may make.
DisplayNode* addNode(DisplayNode* parent, const QString& text);

void setBold(DisplayNode* node);
void setForeground(DisplayNode* node, NodeColour colour);
// "Courier New" at the point size of the tree's font.
void setFixedPitch(DisplayNode* node);

// The top-level node that holds the node (the node itself at the top level).
DisplayNode* topLevelNodeOf(DisplayNode* node);
// Makes the message's top-level node bold and red.
void markMessageBad(DisplayNode* node);

// Shows an error that ended a message: a red child with the text (a trailing
// line feed dropped) under the top node, which turns bold and red.
void showMessageError(DisplayNode* topNode, const QString& text);
// showMessageError, and "[addNodes]\n<text>\n" to the debug channel: what the
// drain does with an error that ends a message.
void reportMessageError(DisplayNode* topNode, const std::string& text);

// The invalid-message steps shared by all protocol decoders: a bold red top
// node "<time> --> Invalid Cli2<protocol> message (<id>)" (or "<-- Invalid
// <protocol>2Cli ..."), the matching debug text, and false, the decoder's result.
bool rejectInvalidMessage(DisplayTree* tree, const QString& timeText, int direction, const char* protocolName,
                          uint32_t identifier);

// Fills %1, %2, ... in one pass, so a text from the wire that contains "%1"
// is shown as it stands.
template <typename... Texts>
QString fillText(const char* format, const Texts&... texts) {
    return QString::fromLatin1(format).arg(texts...);
}

#pragma once

#include "window/message_tree.h"
#include "window/traffic_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A line shown below a message's top line: a node of its tree, with its
// pre-order index there and its depth below the top line (1 for the top
// node's children).
struct ShownNode {
    const DisplayNode* node = nullptr;
    uint32_t index = 0;
    uint32_t depth = 0;
};

// What the traffic view shows of a long list of messages, row by row: each
// message's top line, followed by the shown nodes of its tree while it is
// expanded. Only messages with expansion state take memory here, held in
// message order with the count of rows each adds, so that a row is found in
// O(log E) for E such messages; an expansion change rebuilds the rows of that
// message alone.
class TrafficRows {
public:
    // The state of a message that is expanded, or that has expanded nodes
    // below its top line kept for when it is expanded again.
    struct MessageState {
        uint64_t message = 0;
        bool expanded = false;
        // Held while expanded; nullptr while the view awaits the message's
        // decoding, and a placeholder row stands for its lines meanwhile.
        std::shared_ptr<const MessageTree> tree;
        // Pre-order indices of the expanded nodes below the top, ascending.
        std::vector<uint32_t> expandedNodes;
        // The lines below the top line while expanded, in pre-order.
        std::vector<ShownNode> shown;

        bool showsPlaceholder() const { return expanded && tree == nullptr; }
        uint64_t rowsBelowTop() const { return showsPlaceholder() ? 1 : shown.size(); }
    };

    // Where a row is: a message's top line (line 0), or line n > 0 below it,
    // which is shown node n - 1 of its state (or the placeholder).
    struct Place {
        uint64_t message = 0;
        uint64_t line = 0;
        const MessageState* state = nullptr;

        bool isTopLine() const { return line == 0; }
        bool isPlaceholder() const { return line > 0 && state->showsPlaceholder(); }
        // The shown node of a line below the top line that is no placeholder.
        const ShownNode& shownNode() const { return state->shown[line - 1]; }
    };

    uint64_t messageCount() const { return messageCount_; }
    // Messages are only ever appended: the rows shown keep their places.
    void setMessageCount(uint64_t count) { messageCount_ = count; }
    // No messages, no state.
    void clear();

    uint64_t rowCount() const { return messageCount_ + rowsBefore_.back(); }
    // The row must be below rowCount().
    Place place(uint64_t row) const;
    uint64_t rowOfMessage(uint64_t message) const;
    // The node's row, or nullopt while it is not shown.
    std::optional<uint64_t> rowOf(NodeRef node) const;

    // nullptr for a message without state.
    const MessageState* stateOf(uint64_t message) const;
    // The messages that are expanded, in order.
    std::vector<uint64_t> expandedMessages() const;
    // The message's tree while it is expanded with its tree at hand.
    std::shared_ptr<const MessageTree> treeOf(uint64_t message) const;

    // Expands the message with its tree, or with nullptr for a placeholder
    // until expand is called again with the tree.
    void expand(uint64_t message, std::shared_ptr<const MessageTree> tree);
    // Collapses the message and lets go of its tree; its expanded nodes stay.
    void collapse(uint64_t message);
    // Of a node below a top line; the state is kept also for nodes not shown.
    void setNodeExpanded(NodeRef node, bool expanded);
    bool isExpanded(NodeRef node) const;
    // Expands the nodes of the message by their pre-order indices (0, the top
    // line, is left to expand()).
    void expandNodes(uint64_t message, const std::vector<uint32_t>& indices);
    // Expands every node with children in the subtree of the node (the top
    // line's expansion is left to expand()).
    void expandSubtree(NodeRef node, const MessageTree& tree);
    // Every message and node collapsed, every tree let go.
    void collapseAll();

private:
    std::size_t stateIndex(uint64_t message) const;
    MessageState& stateFor(uint64_t message);
    // Rebuilds the shown nodes of states_[k], updates the rows after it, and
    // forgets the state when nothing is left to keep.
    void changed(std::size_t k);
    static void rebuildShown(MessageState& state);

    uint64_t messageCount_ = 0;
    std::vector<MessageState> states_;
    // rowsBefore_[k]: rows below the top lines of states_[0..k-1]; one more
    // entry than states_.
    std::vector<uint64_t> rowsBefore_ = {0};
};

#include "window/traffic_rows.h"

#include <algorithm>
#include <iterator>
#include <utility>

void TrafficRows::clear() {
    messageCount_ = 0;
    collapseAll();
}

TrafficRows::Place TrafficRows::place(uint64_t row) const {
    // The last state whose top line is at or before the row.
    std::size_t low = 0;
    std::size_t high = states_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (states_[middle].message + rowsBefore_[middle] <= row)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0) return {row, 0, nullptr};
    const MessageState& state = states_[low - 1];
    const uint64_t topRow = state.message + rowsBefore_[low - 1];
    if (row - topRow <= state.rowsBelowTop()) return {state.message, row - topRow, &state};
    return {row - rowsBefore_[low], 0, nullptr};
}

uint64_t TrafficRows::rowOfMessage(uint64_t message) const { return message + rowsBefore_[stateIndex(message)]; }

std::optional<uint64_t> TrafficRows::rowOf(NodeRef node) const {
    if (node.message >= messageCount_) return std::nullopt;
    const uint64_t topRow = rowOfMessage(node.message);
    if (node.node == 0) return topRow;
    const MessageState* state = stateOf(node.message);
    if (state == nullptr) return std::nullopt;
    const auto shown = std::lower_bound(state->shown.begin(), state->shown.end(), node.node,
                                        [](const ShownNode& line, uint32_t index) { return line.index < index; });
    if (shown == state->shown.end() || shown->index != node.node) return std::nullopt;
    return topRow + 1 + uint64_t(shown - state->shown.begin());
}

const TrafficRows::MessageState* TrafficRows::stateOf(uint64_t message) const {
    const std::size_t k = stateIndex(message);
    return k < states_.size() && states_[k].message == message ? &states_[k] : nullptr;
}

std::shared_ptr<const MessageTree> TrafficRows::treeOf(uint64_t message) const {
    const MessageState* state = stateOf(message);
    return state != nullptr && state->expanded ? state->tree : nullptr;
}

void TrafficRows::expand(uint64_t message, std::shared_ptr<const MessageTree> tree) {
    const std::size_t k = stateIndex(message);
    MessageState& state = stateFor(message);
    state.expanded = true;
    if (tree != nullptr) state.tree = std::move(tree);
    changed(k);
}

void TrafficRows::collapse(uint64_t message) {
    const std::size_t k = stateIndex(message);
    if (k == states_.size() || states_[k].message != message) return;
    states_[k].expanded = false;
    states_[k].tree.reset();
    changed(k);
}

void TrafficRows::setNodeExpanded(NodeRef node, bool expanded) {
    if (node.node == 0) return;
    if (expanded) {
        expandNodes(node.message, {node.node});
        return;
    }
    const std::size_t k = stateIndex(node.message);
    if (k == states_.size() || states_[k].message != node.message) return;
    std::vector<uint32_t>& nodes = states_[k].expandedNodes;
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), node.node);
    if (at == nodes.end() || *at != node.node) return;
    nodes.erase(at);
    changed(k);
}

bool TrafficRows::isExpanded(NodeRef node) const {
    const MessageState* state = stateOf(node.message);
    if (state == nullptr) return false;
    if (node.node == 0) return state->expanded;
    return std::binary_search(state->expandedNodes.begin(), state->expandedNodes.end(), node.node);
}

void TrafficRows::expandNodes(uint64_t message, const std::vector<uint32_t>& indices) {
    const std::size_t k = stateIndex(message);
    std::vector<uint32_t>& nodes = stateFor(message).expandedNodes;
    bool added = false;
    for (const uint32_t index : indices) {
        const auto at = std::lower_bound(nodes.begin(), nodes.end(), index);
        if (index == 0 || (at != nodes.end() && *at == index)) continue;
        nodes.insert(at, index);
        added = true;
    }
    // Expanded already, the rows stay as they are: a search that reveals a
    // node in a big message does not lay out all its lines again.
    if (added || nodes.empty()) changed(k);
}

void TrafficRows::expandSubtree(NodeRef node, const MessageTree& tree) {
    const DisplayNode* root = tree.nodeAt(node.node);
    if (root == nullptr) return;
    std::vector<uint32_t> withChildren;
    uint32_t index = node.node;
    for (const DisplayNode* at = root; at != nullptr; at = nextInPreOrder(at, root), ++index)
        if (index != 0 && at->firstChild() != nullptr) withChildren.push_back(index);

    const std::size_t k = stateIndex(node.message);
    std::vector<uint32_t>& nodes = stateFor(node.message).expandedNodes;
    std::vector<uint32_t> merged;
    merged.reserve(nodes.size() + withChildren.size());
    std::set_union(nodes.begin(), nodes.end(), withChildren.begin(), withChildren.end(), std::back_inserter(merged));
    nodes = std::move(merged);
    changed(k);
}

void TrafficRows::collapseAll() {
    states_.clear();
    states_.shrink_to_fit();
    rowsBefore_.assign(1, 0);
    rowsBefore_.shrink_to_fit();
}

std::size_t TrafficRows::stateIndex(uint64_t message) const {
    return std::size_t(std::lower_bound(states_.begin(), states_.end(), message,
                                        [](const MessageState& state, uint64_t m) { return state.message < m; }) -
                       states_.begin());
}

TrafficRows::MessageState& TrafficRows::stateFor(uint64_t message) {
    const std::size_t k = stateIndex(message);
    if (k == states_.size() || states_[k].message != message) {
        MessageState state;
        state.message = message;
        states_.insert(states_.begin() + std::ptrdiff_t(k), std::move(state));
        // A new state adds no rows yet.
        rowsBefore_.insert(rowsBefore_.begin() + std::ptrdiff_t(k) + 1, rowsBefore_[k]);
    }
    return states_[k];
}

void TrafficRows::changed(std::size_t k) {
    rebuildShown(states_[k]);
    if (!states_[k].expanded && states_[k].expandedNodes.empty()) {
        states_.erase(states_.begin() + std::ptrdiff_t(k));
        rowsBefore_.erase(rowsBefore_.begin() + std::ptrdiff_t(k) + 1);
    }
    for (std::size_t i = k; i < states_.size(); ++i) rowsBefore_[i + 1] = rowsBefore_[i] + states_[i].rowsBelowTop();
}

void TrafficRows::rebuildShown(MessageState& state) {
    if (!state.expanded || state.tree == nullptr || state.tree->top() == nullptr) {
        std::vector<ShownNode>().swap(state.shown);
        return;
    }
    state.shown.clear();
    const MessageTree& tree = *state.tree;
    // Pre-order over the shown nodes only: a collapsed node's subtree is stepped
    // over by its extent, and the expanded indices are met in ascending order.
    struct Resume {
        const DisplayNode* node;
        uint32_t index;
        uint32_t depth;
    };
    std::vector<Resume> resume;
    auto expandedAt = state.expandedNodes.cbegin();
    const auto expandedEnd = state.expandedNodes.cend();
    const DisplayNode* node = tree.top()->firstChild();
    uint32_t index = 1;
    uint32_t depth = 1;
    for (;;) {
        while (node == nullptr) {
            if (resume.empty()) return;
            node = resume.back().node;
            index = resume.back().index;
            depth = resume.back().depth;
            resume.pop_back();
        }
        state.shown.push_back({node, index, depth});
        const uint32_t afterSubtree = tree.subtreeEnd(index);
        while (expandedAt != expandedEnd && *expandedAt < index) ++expandedAt;
        if (node->firstChild() != nullptr && expandedAt != expandedEnd && *expandedAt == index) {
            resume.push_back({node->nextSibling(), afterSubtree, depth});
            node = node->firstChild();
            ++index;
            ++depth;
        } else {
            node = node->nextSibling();
            index = afterSubtree;
        }
    }
}

std::vector<uint64_t> TrafficRows::expandedMessages() const {
    std::vector<uint64_t> messages;
    for (const MessageState& state : states_)
        if (state.expanded) messages.push_back(state.message);
    return messages;
}

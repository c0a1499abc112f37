/*
 * Numbers a message's nodes in pre-order and records each subtree's end, then uses those ends to
 * find a node by skipping whole subtrees. A top with children A (holding A1) and B gets the ends
 * 4, 3, 3, 4.
 */
#include "window/message_tree.h"

#include <utility>

MessageTree::MessageTree(std::shared_ptr<const DisplayTree> tree)
    : tree_(std::move(tree)), top_(tree_ != nullptr ? tree_->firstTop() : nullptr) {
    if (top_ == nullptr) return;
    ends_.reserve(std::size_t(tree_->nodeCount()));
    // Without recursion: a hostile message can nest deeper than the stack allows.
    std::vector<uint32_t> openAncestors;
    const DisplayNode* node = top_;
    for (;;) {
        const auto index = uint32_t(ends_.size());
        ends_.push_back(index + 1);
        if (node->firstChild() != nullptr) {
            openAncestors.push_back(index);
            node = node->firstChild();
            continue;
        }
        // Climbing closes each finished ancestor: its end is the number of nodes seen so far.
        // Stopping at the top keeps its siblings out.
        while (node != top_ && node->nextSibling() == nullptr) {
            node = node->parent();
            ends_[openAncestors.back()] = uint32_t(ends_.size());
            openAncestors.pop_back();
        }
        if (node == top_) return;
        node = node->nextSibling();
    }
}

const DisplayNode* MessageTree::nodeAt(uint32_t index, std::vector<uint32_t>* ancestors) const {
    if (index >= nodeCount()) return nullptr;
    const DisplayNode* node = top_;
    uint32_t at = 0;
    while (at != index) {
        if (ancestors != nullptr) ancestors->push_back(at);
        // The index lies in this node's subtree below it: among its children's subtrees.
        node = node->firstChild();
        ++at;
        // For index 3 in that example, A ends at 3, so the search jumps from 1 to B at 3.
        while (ends_[at] <= index) {
            at = ends_[at];
            node = node->nextSibling();
        }
    }
    return node;
}

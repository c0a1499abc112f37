#pragma once

#include "protocol/display_nodes.h"

#include <cstdint>
#include <memory>
#include <vector>

// A message's decoded tree, with where each node's subtree ends in pre-order:
// the traffic view steps over a collapsed node's descendants and finds a node
// by its pre-order index without walking the rest of the tree, so that its
// costs follow the lines shown, not the size of the message.
class MessageTree {
public:
    // The tree holds the message's top node (the first top node; any other is
    // not part of the message). An empty tree has no nodes.
    explicit MessageTree(std::shared_ptr<const DisplayTree> tree);

    const DisplayNode* top() const { return top_; }
    uint32_t nodeCount() const { return uint32_t(ends_.size()); }
    // One past the pre-order index of the last node in the subtree of the node at index.
    uint32_t subtreeEnd(uint32_t index) const { return ends_[index]; }

    // The node at the pre-order index, or nullptr beyond the tree. With
    // ancestors given, also appends the indices of the node's ancestors to it,
    // the top (0) first.
    const DisplayNode* nodeAt(uint32_t index, std::vector<uint32_t>* ancestors = nullptr) const;

private:
    std::shared_ptr<const DisplayTree> tree_;
    const DisplayNode* top_ = nullptr;
    std::vector<uint32_t> ends_;
};

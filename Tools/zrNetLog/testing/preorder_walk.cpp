/*
 * The constructor flattens all messages' trees into one list, in message order, and next() steps
 * around that list as a ring.
 */
#include "testing/preorder_walk.h"

PreOrderWalk::PreOrderWalk(TrafficSource& model) {
    for (uint64_t message = 0; message < model.messageCount(); ++message) {
        const auto tree = model.tree(message, 60000);
        uint32_t index = 0;
        for (const DisplayNode* node = tree->firstTop(); node != nullptr; node = nextInPreOrder(node, tree->firstTop())) {
            int depth = 0;
            for (const DisplayNode* parent = node->parent(); parent != nullptr; parent = parent->parent()) ++depth;
            nodes_.push_back({NodeRef{message, index++}, node->text(), depth});
        }
    }
}

std::optional<NodeRef> PreOrderWalk::next(const QString& wanted, NodeRef start, bool backwards) const {
    // The start has to be one of the recorded nodes, as the scan ends only on finding it.
    std::size_t at = 0;
    while (!(nodes_[at].ref == start)) ++at;
    for (std::size_t step = 1; step < nodes_.size(); ++step) {
        // Adding the size first keeps the unsigned index from wrapping below zero: of 5 nodes, 3
        // steps back from 1 gives 3.
        const std::size_t index = backwards ? (at + nodes_.size() - step) % nodes_.size() : (at + step) % nodes_.size();
        if (nodes_[index].text.contains(wanted, Qt::CaseInsensitive)) return nodes_[index].ref;
    }
    return std::nullopt;
}

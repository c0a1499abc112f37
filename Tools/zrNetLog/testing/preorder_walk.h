#pragma once

#include "window/traffic_source.h"

#include <QString>

#include <optional>
#include <vector>

// Every node of every message of a model in pre-order, as a plain walk over
// the decoded trees sees them: what the window's search must find.
class PreOrderWalk {
public:
    struct Node {
        NodeRef ref;
        QString text;
        int depth;   // 0 for a top node
    };

    explicit PreOrderWalk(TrafficSource& source);

    // The first node after the start (before it, backwards), wrapping, whose
    // text holds the wanted text, case ignored; the start node is never tested.
    std::optional<NodeRef> next(const QString& wanted, NodeRef start, bool backwards) const;

    const std::vector<Node>& nodes() const { return nodes_; }

private:
    std::vector<Node> nodes_;
};

#pragma once

#include "protocol/display_nodes.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

// A message's top line as the window shows it before (or without) decoding
// the message again: what its top display node holds.
struct TopLine {
    QString text;
    bool hasForeground = false;
    NodeColour foreground = 0;
    bool bold = false;
    bool fixedPitch = false;
    bool hasChildren = false;
};

// A line of the window's tree: a message, and a node of its decoded tree by
// its pre-order index there (0 is the message's top node). Decoding a message
// again gives the same tree, so the index names the same node every time.
struct NodeRef {
    uint64_t message = 0;
    uint32_t node = 0;
    friend bool operator==(const NodeRef&, const NodeRef&) = default;
};

// What the traffic view shows: a long list of messages, each with a top line
// that is at hand at once, and a tree (the message's top node with its
// subtree) that is decoded again when asked for. Lives on the GUI thread.
class TrafficSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual uint64_t messageCount() const = 0;
    virtual TopLine topLine(uint64_t message) const = 0;

    // The message's decoded tree, holding one top node: at once when it is at
    // hand or can be decoded within waitMs; otherwise nullptr, and treeReady
    // follows when the decoding started here has finished. The tree stays
    // valid as long as the caller holds it.
    virtual std::shared_ptr<const DisplayTree> tree(uint64_t message, int waitMs) = 0;

signals:
    // Messages were appended at the end.
    void messagesAppended();
    // Every message was taken away (the count is 0).
    void messagesCleared();
    // A tree asked for by tree() is at hand now.
    void treeReady(uint64_t message);
    // The message's tree is not what it was (its pairing moved on): what
    // holds it asks for it again.
    void treeChanged(uint64_t message);
};

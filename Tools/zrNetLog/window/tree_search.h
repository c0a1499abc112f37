#pragma once

#include "window/traffic_source.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DisplayedMessages;

// One search of the window's tree for a text, in pre-order from a start node,
// wrapping around, over every node of every message, opened or not: the start
// node itself is tested last of all, never. Messages are decoded again on the
// model's pool, in batches, several at a time; their order decides which
// match is the first. Runs on the GUI thread's behalf; finished() comes there.
class TreeSearch : public QObject {
    Q_OBJECT

public:
    struct Request {
        QString text;            // case is ignored
        bool backwards = false;  // reverse pre-order
        NodeRef start;           // the current node, or the first top node
    };

    // Searches the messages shown now (their indices are those shown).
    TreeSearch(DisplayedMessages& shown, Request request, QObject* parent = nullptr);
    // Cancels, and waits for the batches that are being searched.
    ~TreeSearch() override;

    void start();
    void cancel();
    // The part of the messages searched, 0 to 1.
    double progress() const;

signals:
    // The first node that matches, with its message's tree, or nothing.
    // Not emitted after cancel().
    void finished(std::optional<NodeRef> found, std::shared_ptr<const DisplayTree> tree);

private:
    struct Unit;
    struct Batch;

    void postNextBatch();
    void searchBatch(std::size_t index);
    bool searchUnit(const Unit& unit, std::optional<NodeRef>& found, std::shared_ptr<const DisplayTree>& tree) const;
    void settle();
    Unit unitAt(uint64_t position) const;

    DisplayedMessages& shown_;
    Request request_;
    uint64_t messages_ = 0;
    // Units: the start message's nodes after the start, every other message
    // in turn, then the start message's nodes before the start.
    uint64_t units_ = 0;
    std::vector<Batch> batches_;

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t nextBatch_ = 0;      // the next batch to post
    std::size_t settled_ = 0;        // batches known to hold no match
    int running_ = 0;                // batches being searched
    std::atomic<bool> cancelled_{false};
    bool done_ = false;
    std::atomic<uint64_t> searchedUnits_{0};
};

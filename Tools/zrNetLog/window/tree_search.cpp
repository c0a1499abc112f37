/*
 * Finds the match nearest to a start node, in either direction, by spreading the shown messages
 * over the model's pool. start() posts up to one batch per pool thread; a batch that ends stores
 * its result, calls settle() and posts a successor if one is still needed. Batches may end in any
 * order, but settle() walks them in search order, so thread timing does not change which match is
 * reported. mutex_ guards the batch results and counters; cancelled_ and searchedUnits_ are
 * atomics, read without it.
 */
#include "window/tree_search.h"

#include "window/displayed_messages.h"
#include "window/traffic_model.h"

#include <QMetaObject>
#include <QStringMatcher>

#include <algorithm>
#include <limits>

namespace {

// Units searched by one task: small enough that a tree the user opens waits
// little for a pool thread, large enough that tasks cost little besides.
constexpr uint64_t kUnitsPerBatch = 256;

constexpr uint32_t kLastNode = std::numeric_limits<uint32_t>::max();

}  // namespace

// The nodes of one message that the search tests, first to last in the
// search's order: those whose pre-order index lies in [firstNode, lastNode].
struct TreeSearch::Unit {
    uint64_t message = 0;
    uint32_t firstNode = 0;
    uint32_t lastNode = kLastNode;
    bool empty = false;
};

// Filled in by the worker as a local and moved into batches_ under mutex_, so other threads see it
// whole or not at all.
struct TreeSearch::Batch {
    bool done = false;
    std::optional<NodeRef> match;
    std::shared_ptr<const DisplayTree> tree;
};

// The messages are counted here but looked up by index later, on pool threads, so shown must
// outlive the search and keep those indices valid meanwhile.
TreeSearch::TreeSearch(DisplayedMessages& shown, Request request, QObject* parent)
    : QObject(parent), shown_(shown), request_(std::move(request)), messages_(shown.messageCount()) {
    // The start message is split in two, hence one unit more than messages: 256 messages give 257
    // units and, rounded up, 2 batches.
    units_ = messages_ == 0 ? 0 : messages_ + 1;
    batches_.resize(std::size_t((units_ + kUnitsPerBatch - 1) / kUnitsPerBatch));
}

TreeSearch::~TreeSearch() {
    cancel();
    std::unique_lock lock(mutex_);
    // running_ also counts batches posted but not yet begun, as their tasks hold this pointer too.
    idle_.wait(lock, [this] { return running_ == 0; });
}

void TreeSearch::start() {
    if (batches_.empty()) {
        QMetaObject::invokeMethod(
            this, [this] { emit finished(std::nullopt, nullptr); }, Qt::QueuedConnection);
        return;
    }
    for (int i = 0; i < shown_.model().pool().threadCount(); ++i) postNextBatch();
}

void TreeSearch::cancel() { cancelled_ = true; }

double TreeSearch::progress() const {
    return units_ == 0 ? 1.0 : std::min(1.0, double(searchedUnits_.load()) / double(units_));
}

// Unit 0 is the start message after the start node, unit N the same message
// before it; the units between are the other messages, in order from the
// start message on, wrapping around.
TreeSearch::Unit TreeSearch::unitAt(uint64_t position) const {
    const uint64_t start = request_.start.message;
    const uint32_t startNode = request_.start.node;
    Unit unit;
    if (position == 0 || position == messages_) {
        unit.message = start;
        // Backwards swaps the halves: the nodes before the start come first, those after it last.
        // Neither half holds the start node.
        const bool afterStart = (position == 0) != request_.backwards;
        if (afterStart) {
            unit.firstNode = startNode + 1;
            // At either limit the index arithmetic wraps around, so empty, not the range, tells
            // that nothing is left.
            unit.empty = startNode == kLastNode;
        } else {
            unit.lastNode = startNode - 1;
            unit.empty = startNode == 0;
        }
        return unit;
    }
    // Adding messages_ first keeps the unsigned difference from wrapping: with 5 messages, start 1
    // and position 3, backwards gives 3 and forwards 4.
    unit.message = request_.backwards ? (start + messages_ - position) % messages_ : (start + position) % messages_;
    return unit;
}

void TreeSearch::postNextBatch() {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        std::size_t end = batches_.size();
        // Batches are posted in search order, so once a posted one has a match, those not yet
        // posted can only hold later ones. Earlier batches still run, as they may hold a nearer
        // match.
        for (std::size_t i = settled_; i < nextBatch_; ++i)
            if (batches_[i].done && batches_[i].match) end = std::min(end, i);
        if (done_ || cancelled_.load() || nextBatch_ >= end) return;
        index = nextBatch_++;
        ++running_;
    }
    shown_.model().pool().post([this, index] { searchBatch(index); }, DecodePool::Priority::Background);
}

void TreeSearch::searchBatch(std::size_t index) {
    Batch result;
    const uint64_t first = uint64_t(index) * kUnitsPerBatch;
    const uint64_t end = std::min(units_, first + kUnitsPerBatch);
    for (uint64_t position = first; position < end && !cancelled_.load(); ++position) {
        const Unit unit = unitAt(position);
        if (!unit.empty && searchUnit(unit, result.match, result.tree)) break;
        ++searchedUnits_;
    }
    {
        std::lock_guard lock(mutex_);
        // A cancelled batch is marked done though partly searched; settle() checks cancelled_
        // before it reads that as no match.
        result.done = true;
        batches_[index] = std::move(result);
    }
    settle();
    postNextBatch();
    // The last touch of the search: its destructor waits for this.
    std::lock_guard lock(mutex_);
    --running_;
    idle_.notify_all();
}

// Fills tree only for a match below the top line; a top line match leaves it null. An empty text
// matches every node tested.
bool TreeSearch::searchUnit(const Unit& unit, std::optional<NodeRef>& found,
                            std::shared_ptr<const DisplayTree>& tree) const {
    const bool anyText = request_.text.isEmpty();
    const QStringMatcher matcher(request_.text, Qt::CaseInsensitive);
    const auto matches = [&](const QString& text) { return anyText || matcher.indexIn(text) >= 0; };
    const MessageEntry& entry = shown_.entry(unit.message);
    const TrafficModel& model = shown_.model();
    const bool topInRange = unit.firstNode == 0;
    // Forwards the top line comes first: it needs no decoding.
    if (topInRange && !request_.backwards && matches(model.topLineOf(entry).text)) {
        found = NodeRef{unit.message, 0};
        return true;
    }
    // A range that ends at node 0 holds just the top line, so decoding is skipped.
    if (entry.has(MessageEntry::kHasChildren) && unit.lastNode > 0) {
        std::shared_ptr<const DisplayTree> decoded = model.decodeAgain(entry, shown_.modelIndexOf(unit.message));
        const DisplayNode* top = decoded->firstTop();
        std::vector<const DisplayNode*> nodes;
        for (const DisplayNode* node = top; node != nullptr; node = nextInPreOrder(node, top)) nodes.push_back(node);
        // Cuts the open end of a range to the nodes there are: with 5 nodes and firstNode 3, last
        // is 4 and count 2, tested as 3, 4 or backwards as 4, 3.
        const auto last = uint32_t(std::min<uint64_t>(unit.lastNode, nodes.size() - 1));
        for (uint32_t step = 0, count = last >= unit.firstNode ? last - unit.firstNode + 1 : 0; step < count; ++step) {
            const uint32_t index = request_.backwards ? last - step : unit.firstNode + step;
            if (index == 0) continue;   // the top line, tested apart
            if (matches(nodes[index]->text())) {
                found = NodeRef{unit.message, index};
                tree = std::move(decoded);
                return true;
            }
        }
    }
    if (topInRange && request_.backwards && matches(model.topLineOf(entry).text)) {
        found = NodeRef{unit.message, 0};
        return true;
    }
    return false;
}

void TreeSearch::settle() {
    std::optional<NodeRef> found;
    std::shared_ptr<const DisplayTree> tree;
    {
        std::lock_guard lock(mutex_);
        if (done_ || cancelled_.load()) return;
        while (settled_ < batches_.size() && batches_[settled_].done && !batches_[settled_].match) ++settled_;
        // An earlier batch is still open: if batch 2 has a match while batch 1 runs, the match
        // waits until batch 1 ends without one.
        if (settled_ < batches_.size() && !batches_[settled_].done) return;
        done_ = true;
        if (settled_ < batches_.size()) {
            found = batches_[settled_].match;
            tree = batches_[settled_].tree;
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this, found, tree] {
            // Checked again on delivery, since cancel() may come while the call is queued.
            if (!cancelled_.load()) emit finished(found, tree);
        },
        Qt::QueuedConnection);
}

/*
 * Presents the model's messages straight through or, with a filter set, as kept_, the list of
 * model indices the filter accepts. Pool threads judge the messages in batches and leave the
 * results in a shared Evaluation; a queued call then has the GUI thread commit them in message
 * order and post more. A new filter or a cleared model cancels the running Evaluation and replaces
 * or drops it, and its late results are ignored. Signals of the model about one message are passed
 * on with its index translated, if it is shown.
 */
#include "window/displayed_messages.h"

#include "window/traffic_model.h"

#include <QMetaObject>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Messages evaluated by one task: few enough that a tree the user opens waits
// little for a pool thread, enough that tasks cost little besides. A filter
// on top lines alone evaluates many more in the same time.
constexpr uint64_t kMessagesPerBatch = 256;
constexpr uint64_t kTopLineMessagesPerBatch = 4096;
// Batches posted and not yet shown, per thread of the pool: enough to keep
// every thread busy, few enough that a filter set anew drops little work.
constexpr int kBatchesInFlightPerThread = 4;

// The top line alone as a tree: what a filter on top lines reads.
void fillTopLineTree(DisplayTree& tree, const TopLine& line) {
    // The same tree serves message after message, so the previous line has to go first.
    tree.clear();
    DisplayNode* top = tree.appendTopNode(line.text);
    if (line.hasForeground) top->setForeground(line.foreground);
    if (line.bold) top->setBold();
    if (line.fixedPitch) top->setFixedPitch();
}

}  // namespace

// One filter's evaluation of the model's messages, in batches on the pool.
// Batches copy the entries they evaluate, so that they never read the model's
// list, which a clear replaces.
struct DisplayedMessages::Evaluation {
    // The message at entries[i] has the model index first + i. The batch moves into its task, from
    // there into finished, and at last to commitBatches.
    struct Batch {
        uint64_t first = 0;
        uint64_t count = 0;
        std::vector<MessageEntry> entries;
        std::vector<uint32_t> kept;   // the model's indices
    };

    explicit Evaluation(DisplayFilter filter) : filter(std::move(filter)) {}

    const DisplayFilter filter;
    // Set by the GUI thread and read by the pool before each message, so a batch under way stops
    // after the message it is at.
    std::atomic<bool> cancelled{false};

    // GUI thread only:
    uint64_t posted = 0;        // model messages posted for evaluation
    // Never passes posted; the messages between the two are in batches still in flight.
    uint64_t committed = 0;     // model messages evaluated and shown
    uint64_t countAtStart = 0;  // model messages when the filter was set
    bool applied = false;
    // Counts finished batches too while they wait for an earlier one to be committed.
    int inFlight = 0;

    // Guards finished, which pool threads fill and the GUI thread empties.
    std::mutex mutex;
    std::map<uint64_t, Batch> finished;   // by first message, until shown
};

DisplayedMessages::DisplayedMessages(TrafficModel& model, QObject* parent) : TrafficSource(parent), model_(model) {
    connect(&model_, &TrafficSource::messagesAppended, this, &DisplayedMessages::onModelAppended);
    connect(&model_, &TrafficSource::messagesCleared, this, &DisplayedMessages::onModelCleared);
    connect(&model_, &TrafficSource::treeReady, this, &DisplayedMessages::onModelTreeReady);
    connect(&model_, &TrafficSource::treeChanged, this, [this](uint64_t modelIndex) {
        // The look-up gives the next shown message if this one is filtered out, hence the
        // comparison. With 2, 5 and 9 kept, a change of 5 is passed on as message 1, while 6 finds
        // the place of 9 and is dropped.
        const uint64_t shown = firstShownAtOrAfter(modelIndex);
        if (shown < messageCount() && modelIndexOf(shown) == modelIndex) emit treeChanged(shown);
    });
}

DisplayedMessages::~DisplayedMessages() {
    if (evaluation_) evaluation_->cancelled = true;
}

uint64_t DisplayedMessages::messageCount() const { return filter_ ? kept_.size() : model_.messageCount(); }

// Under a filter the message must be below messageCount(); of the accessors here, only tree()
// checks that.
uint64_t DisplayedMessages::modelIndexOf(uint64_t message) const { return filter_ ? kept_[message] : message; }

// Returns messageCount() if no shown message is at or after the index.
uint64_t DisplayedMessages::firstShownAtOrAfter(uint64_t modelIndex) const {
    if (!filter_) return std::min(modelIndex, model_.messageCount());
    // The kept indices rise: a binary search over the list.
    uint64_t low = 0;
    uint64_t high = kept_.size();
    // Looking for 6 among 2, 5 and 9: middle 1 holds 5, so low becomes 2; middle 2 holds 9, so
    // high becomes 2, and 2 is the answer.
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        if (kept_[middle] < modelIndex)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

TopLine DisplayedMessages::topLine(uint64_t message) const { return model_.topLine(modelIndexOf(message)); }

std::shared_ptr<const DisplayTree> DisplayedMessages::tree(uint64_t message, int waitMs) {
    if (message >= messageCount()) return nullptr;
    return model_.tree(modelIndexOf(message), waitMs);
}

const MessageEntry& DisplayedMessages::entry(uint64_t message) const { return model_.entry(modelIndexOf(message)); }

void DisplayedMessages::keepTree(uint64_t message, std::shared_ptr<const DisplayTree> tree) {
    model_.keepTree(modelIndexOf(message), std::move(tree));
}

void DisplayedMessages::onModelTreeReady(uint64_t modelIndex) {
    const uint64_t shown = firstShownAtOrAfter(modelIndex);
    if (shown < messageCount() && modelIndexOf(shown) == modelIndex) emit treeReady(shown);
}

void DisplayedMessages::setFilter(std::optional<DisplayFilter> filter) {
    // Cancelled before it is let go: tasks under way hold the old Evaluation too and would
    // otherwise judge their batches to the end.
    if (evaluation_) evaluation_->cancelled = true;
    evaluation_.reset();
    kept_ = SegmentedList<uint32_t>();
    filter_ = std::move(filter);
    emit messagesCleared();
    if (!filter_) {
        // Without a filter there is nothing to evaluate, so the whole model is announced at once.
        if (model_.messageCount() > 0) emit messagesAppended();
        emit filterApplied();
        return;
    }
    evaluation_ = std::make_shared<Evaluation>(*filter_);
    evaluation_->countAtStart = model_.messageCount();
    postBatches();
    // An empty model posts no batch, so commitBatches would not run to report the filter as
    // applied.
    if (evaluation_->countAtStart == 0) {
        evaluation_->applied = true;
        emit filterApplied();
    }
}

bool DisplayedMessages::isEvaluating() const {
    // Measured against the model's present count, so messages captured after the filter was
    // applied make this true again until they are judged.
    return evaluation_ != nullptr && evaluation_->committed < model_.messageCount();
}

double DisplayedMessages::evaluationProgress() const {
    if (!evaluation_ || evaluation_->countAtStart == 0) return 1.0;
    // Measured against the count at the start: 512 of 1000 gives 0.512. Messages added since can
    // carry committed past that count, hence the limit of 1.
    return std::min(1.0, double(evaluation_->committed) / double(evaluation_->countAtStart));
}

void DisplayedMessages::onModelAppended() {
    if (!filter_) {
        emit messagesAppended();
        return;
    }
    postBatches();
}

void DisplayedMessages::onModelCleared() {
    if (filter_) {
        if (evaluation_) evaluation_->cancelled = true;
        kept_ = SegmentedList<uint32_t>();
        // Carried over to the new Evaluation, so that a filter already reported as applied is not
        // reported twice.
        const bool applied = evaluation_ == nullptr || evaluation_->applied;
        // A fresh one counts from 0 again; its batches are posted as the model reports new
        // messages.
        evaluation_ = std::make_shared<Evaluation>(*filter_);
        evaluation_->applied = applied;
    }
    emit messagesCleared();
    // The clear cut the first run short, and the batches that would have reported its end are now
    // ignored, so the report is made here.
    if (evaluation_ && !evaluation_->applied) {
        evaluation_->applied = true;
        emit filterApplied();
    }
}

void DisplayedMessages::postBatches() {
    Evaluation& evaluation = *evaluation_;
    const uint64_t count = model_.messageCount();
    const uint64_t perBatch = evaluation.filter.needsTree() ? kMessagesPerBatch : kTopLineMessagesPerBatch;
    // With 8 threads, 32 batches: 8,192 messages if the filter needs trees, 131,072 if top lines
    // do.
    const int maxInFlight = kBatchesInFlightPerThread * model_.pool().threadCount();
    while (evaluation.posted < count && evaluation.inFlight < maxInFlight) {
        Evaluation::Batch batch;
        batch.first = evaluation.posted;
        const uint64_t end = std::min(count, batch.first + perBatch);
        batch.count = end - batch.first;
        batch.entries.reserve(std::size_t(end - batch.first));
        for (uint64_t message = batch.first; message < end; ++message) batch.entries.push_back(model_.entry(message));
        evaluation.posted = end;
        ++evaluation.inFlight;
        // The task's own share of the Evaluation keeps its filter and mutex alive even after
        // evaluation_ has been replaced.
        model_.pool().post(
            [this, shared = evaluation_, batch = std::move(batch), model = &model_]() mutable {
                Evaluation& evaluation = *shared;
                const bool needsTree = evaluation.filter.needsTree();
                DisplayTree topLineTree;
                StoreInfo store;
                // Stands for no store looked up yet; after that, the store is fetched again only
                // when the id changes from one entry to the next.
                uint32_t storeId = UINT32_MAX;
                for (std::size_t i = 0; i < batch.entries.size() && !evaluation.cancelled.load(); ++i) {
                    const MessageEntry& entry = batch.entries[i];
                    if (entry.storeId() != storeId) {
                        storeId = entry.storeId();
                        store = model->store(storeId);
                    }
                    bool accepted = false;
                    // A message the filter rules out by its protocol or
                    // direction alone is not decoded.
                    if (!evaluation.filter.mayAcceptProtocol(store.protocolIndex) ||
                        !evaluation.filter.mayAcceptDirection(store.direction)) {
                        accepted = false;
                    } else if (needsTree) {
                        const std::unique_ptr<DisplayTree> tree = model->decodeAgain(entry, batch.first + i);
                        // A tree without a top node gives the filter nothing to read, and the
                        // message stays rejected.
                        if (tree->firstTop() != nullptr)
                            accepted = evaluation.filter.accepts(*tree->firstTop(), store.protocolIndex, store.direction);
                    } else {
                        fillTopLineTree(topLineTree, model->topLineOf(entry));
                        accepted = evaluation.filter.accepts(*topLineTree.firstTop(), store.protocolIndex,
                                                             store.direction);
                    }
                    if (accepted) batch.kept.push_back(uint32_t(batch.first + i));
                }
                // Frees the copied entries now, as the batch may wait in finished for an earlier
                // one.
                batch.entries = {};
                {
                    std::lock_guard lock(evaluation.mutex);
                    evaluation.finished.emplace(batch.first, std::move(batch));
                }
                // Queued to the GUI thread, which alone touches kept_ and the counts.
                QMetaObject::invokeMethod(
                    this,
                    [this, shared] {
                        // Differs once the filter was set anew or the model cleared; indices of
                        // the old run must not enter the new list.
                        if (shared == evaluation_) commitBatches();
                    },
                    Qt::QueuedConnection);
            },
            DecodePool::Priority::Background);
    }
}

// Shows the batches that are finished in order from the first not shown.
void DisplayedMessages::commitBatches() {
    Evaluation& evaluation = *evaluation_;
    const uint64_t before = kept_.size();
    for (;;) {
        Evaluation::Batch batch;
        {
            std::lock_guard lock(evaluation.mutex);
            // Batches can finish out of order. If the one from 256 is done before the one from 0,
            // it stays in the map; when 0 arrives, this loop takes both, committed goes from 0 to
            // 256 to 512, and kept_ keeps rising, as the binary search requires.
            const auto next = evaluation.finished.find(evaluation.committed);
            if (next == evaluation.finished.end()) break;
            batch = std::move(next->second);
            evaluation.finished.erase(next);
        }
        --evaluation.inFlight;
        for (const uint32_t index : batch.kept) kept_.push_back(index);
        evaluation.committed = batch.first + batch.count;
    }
    // The commits above have freed places in flight, so the next batches can follow.
    postBatches();
    // One signal covers all batches committed in this call, and none is sent if the filter
    // accepted nothing in them.
    if (kept_.size() != before) emit messagesAppended();
    // With 300 messages at the start and a filter on trees, the batches are 0 to 255 and 256 to
    // 299, and the filter counts as applied when the second is committed.
    if (!evaluation.applied && evaluation.committed >= evaluation.countAtStart) {
        evaluation.applied = true;
        emit filterApplied();
    }
}

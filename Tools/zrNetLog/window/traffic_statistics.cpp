/*
 * Counts the model's messages on the GUI thread from batches that the pool decodes. postBatches
 * hands out ranges from posted_ on, each task leaves its result in the Run it started with and
 * queues commitBatches, and that merges results strictly from committed_ on. Merged numbers reach
 * listeners through noteChange and emitChanged, which also starts the response-time summaries.
 * Requests whose outcome was still open go to pending_ and are asked about again by checkPending.
 * A cancel or a clear replaces run_, and a clear also raises generation_, so that callbacks queued
 * earlier recognise themselves as stale.
 */
#include "window/traffic_statistics.h"

#include "window/statistics_batch.h"
#include "window/traffic_model.h"

#include <QDateTime>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Batches in flight per thread of the pool: every thread busy, little work
// dropped by a cancel or a clear.
constexpr int kBatchesInFlightPerThread = 3;
// New messages of a live capture are counted this often at most, and the
// numbers shown change this often at most.
constexpr int kAppendIntervalMs = 250;
constexpr int kChangeIntervalMs = 250;
// Requests whose pairing was not settled are asked again this often.
constexpr int kPendingIntervalMs = 1000;
// Response-time summaries sort every time of a name: while counting goes on
// they are brought up to date this often at most.
constexpr qint64 kSummaryIntervalMs = 1000;

}  // namespace

// One run of batches: a cancel or a clear starts another, and what the old
// one's tasks bring is dropped.
struct TrafficStatistics::Run {
    // Set on the GUI thread and read by tasks on the pool. Each task holds its Run by shared
    // pointer, so the flag outlives the switch to a new Run.
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    // Guarded by mutex, as several tasks insert while the GUI thread takes out. The key lets
    // commitBatches look up exactly the batch that starts at committed_.
    std::map<uint64_t, StatisticsBatch> finished;   // by first message
};

// The append and change timers are single-shot, so that a burst of signals folds into one run of
// the slot; the pending timer repeats until it is stopped. Nothing is counted before
// setRunning(true).
TrafficStatistics::TrafficStatistics(TrafficModel& model, QObject* parent)
    : QObject(parent), model_(model), run_(std::make_shared<Run>()) {
    appendTimer_ = new QTimer(this);
    appendTimer_->setSingleShot(true);
    appendTimer_->setInterval(kAppendIntervalMs);
    changeTimer_ = new QTimer(this);
    changeTimer_->setSingleShot(true);
    changeTimer_->setInterval(kChangeIntervalMs);
    pendingTimer_ = new QTimer(this);
    pendingTimer_->setInterval(kPendingIntervalMs);
    connect(appendTimer_, &QTimer::timeout, this, &TrafficStatistics::postBatches);
    connect(changeTimer_, &QTimer::timeout, this, &TrafficStatistics::emitChanged);
    connect(pendingTimer_, &QTimer::timeout, this, &TrafficStatistics::checkPending);
    connect(&model_, &TrafficSource::messagesAppended, this, &TrafficStatistics::onModelAppended);
    connect(&model_, &TrafficSource::messagesCleared, this, &TrafficStatistics::onModelCleared);
}

TrafficStatistics::~TrafficStatistics() { run_->cancelled = true; }

uint64_t TrafficStatistics::modelMessages() const { return model_.messageCount(); }

// Stays true while counting is cancelled or not running, as long as the model holds more than was
// committed.
bool TrafficStatistics::isComputing() const { return committed_ < model_.messageCount(); }

// An active change timer means that changed() is still to come, so the numbers last shown may be
// old. Requests left in pending_ do not count against this, as they can stay open for long; only a
// check under way does.
bool TrafficStatistics::isUpToDate() const {
    return !isComputing() && !summarising_ && !changeTimer_->isActive() && !checkingPending_;
}

// Turning it off keeps the batches in flight: they are still committed, but postBatches adds no
// more. Unsettled requests are kept too, which is why the pending timer starts again here.
void TrafficStatistics::setRunning(bool running) {
    running_ = running;
    if (!running) {
        pendingTimer_->stop();
        return;
    }
    postBatches();
    if (pendingLeft_ > 0) pendingTimer_->start();
}

void TrafficStatistics::cancel() {
    if (stopped_) return;
    stopped_ = true;
    run_->cancelled = true;
    run_ = std::make_shared<Run>();
    // Batches posted but not committed are forgotten and posted again on resume: with 4096 counted
    // and 10240 posted, counting goes on from 4096, so no message is missed or counted twice.
    posted_ = committed_;
    // The old run's tasks no longer reach commitBatches, the one place that lowers this, so it has
    // to be zeroed here or the slots would stay taken.
    inFlight_ = 0;
    noteChange();
}

void TrafficStatistics::resume() {
    if (!stopped_) return;
    stopped_ = false;
    postBatches();
    noteChange();
}

void TrafficStatistics::onModelAppended() {
    // A timer already active is left alone. Starting it again with each append would put the
    // counting off for as long as messages keep coming.
    if (running_ && !stopped_ && !appendTimer_->isActive()) appendTimer_->start();
}

void TrafficStatistics::onModelCleared() {
    run_->cancelled = true;
    run_ = std::make_shared<Run>();
    // Checks and summaries carry no Run, so this number tells their callbacks that the sections
    // and ids they refer to are gone.
    ++generation_;
    posted_ = committed_ = 0;
    inFlight_ = 0;
    for (SectionStats& section : sections_) section = SectionStats();
    bins_.clear();
    timeline_.clear();
    clocks_.clear();
    // Replaced rather than emptied, since a check on the pool may still be reading the old list.
    pending_ = std::make_shared<SegmentedList<PendingRequest>>();
    pendingLeft_ = 0;
    ++version_;
    emit reset();
    noteChange();
}

// Fills the free slots with batches. With 5000 messages, none posted and a batch size of 2048, the
// ranges are 0 to 2047, 2048 to 4095 and 4096 to 4999. With 8 threads at most 24 batches are in
// flight; commitBatches calls again when slots come free.
void TrafficStatistics::postBatches() {
    if (!running_ || stopped_) return;
    const uint64_t count = model_.messageCount();
    const int maxInFlight = kBatchesInFlightPerThread * model_.pool().threadCount();
    while (posted_ < count && inFlight_ < maxInFlight) {
        const uint64_t first = posted_;
        const uint64_t end = std::min(count, first + batchSize_);
        std::vector<MessageEntry> entries;
        entries.reserve(std::size_t(end - first));
        // The entries are copied on the GUI thread, and the task owns its copy whatever is
        // appended to the model meanwhile.
        for (uint64_t message = first; message < end; ++message) entries.push_back(model_.entry(message));
        posted_ = end;
        ++inFlight_;
        model_.pool().post(
            [this, run = run_, first, entries = std::move(entries), model = &model_] {
                // No callback is queued from here, which is fine for inFlight_: whoever set the
                // flag has already started a Run with a count of zero.
                if (run->cancelled.load()) return;
                StatisticsBatch batch = computeStatisticsBatch(*model, first, entries, run->cancelled);
                {
                    std::lock_guard lock(run->mutex);
                    run->finished.emplace(first, std::move(batch));
                }
                QMetaObject::invokeMethod(
                    this,
                    [this, run] {
                        // A callback queued before a cancel or a clear still arrives. Without this
                        // comparison it would act for a Run that it does not belong to.
                        if (run == run_) commitBatches();
                    },
                    Qt::QueuedConnection);
            },
            DecodePool::Priority::Background);
    }
}

// Counts the finished batches in the model's order, from the first not counted.
void TrafficStatistics::commitBatches() {
    // Batches finish in any order. If the one at 2048 is ready before the one at 0, the lookup of
    // 0 fails and it waits in the map; once 0 arrives, one call counts both, and the callback that
    // comes later may find nothing to do.
    bool counted = false;
    for (;;) {
        StatisticsBatch batch;
        {
            // Held only to take the batch out, so that tasks delivering results do not wait for
            // the counting.
            std::lock_guard lock(run_->mutex);
            const auto next = run_->finished.find(committed_);
            if (next == run_->finished.end()) break;
            batch = std::move(next->second);
            run_->finished.erase(next);
        }
        --inFlight_;
        count(batch);
        // The next key looked for is this sum, so a batch must carry one entry in facts for each
        // message of its range. A shorter one would leave the following batch unfound.
        committed_ += batch.facts.size();
        counted = true;
    }
    postBatches();
    if (counted) noteChange();
}

// Merges one batch into the sections, bins and timeline. Batches must come in the model's order,
// because the clocks carry on from one message to the next and the first and last stamps follow
// that order.
void TrafficStatistics::count(const StatisticsBatch& batch) {
    // The clocks of the batch's stores as they stand before it, so that its
    // stamps can be read and unwrapped again.
    TimelineIndex::StoreClocks clocks;
    for (const MessageFacts& facts : batch.facts) {
        if (facts.storeId >= clocks_.size()) clocks_.resize(facts.storeId + 1);
        const bool known = std::any_of(clocks.begin(), clocks.end(),
                                       [&](const auto& clock) { return clock.first == facts.storeId; });
        // Copied before the loop below advances the clock, and once per store, so that the span
        // starts from the state its first stamp was unwrapped with.
        if (!known) clocks.emplace_back(facts.storeId, clocks_[facts.storeId]);
    }
    timeline_.beginSpan(std::move(clocks));

    // The batch's names by section, as ids of the section's names.
    std::vector<std::array<int64_t, IoBins::kLines>> ids(batch.names.size());
    // -1 marks a name not looked up yet for that line. The section's hash is then asked once per
    // name and line of the batch instead of once per message.
    for (auto& perLine : ids) perLine.fill(-1);
    for (std::size_t i = 0; i < batch.facts.size(); ++i) {
        const MessageFacts& facts = batch.facts[i];
        SectionStats& section = sections_[facts.line];
        section.listed = true;
        int64_t& id = ids[facts.nameIndex][facts.line];
        if (id < 0) {
            const QString& name = batch.names[facts.nameIndex];
            auto found = section.ids.constFind(name);
            if (found == section.ids.constEnd()) {
                // The id is the name's place in names, taken before the push. Names are only
                // appended until a clear, so ids kept in pending_ and in summary jobs stay valid.
                found = section.ids.insert(name, uint32_t(section.names.size()));
                section.names.push_back(NameStats{name});
            }
            id = found.value();
        }
        // Taken after a possible push_back, which may move the elements and would leave an earlier
        // reference dangling.
        NameStats& stats = section.names[std::size_t(id)];
        const uint64_t unwrapped = clocks_[facts.storeId].unwrap(facts.timeStamp);
        if (stats.count == 0) {
            stats.firstStamp = facts.timeStamp;
            stats.firstUnwrapped = unwrapped;
        }
        // Overwritten by each message, so it is the stamp of the last one in the model's order,
        // which need not be the largest.
        stats.lastStamp = facts.timeStamp;
        stats.lastUnwrapped = unwrapped;
        ++stats.count;
        stats.payloadBytes += facts.payloadBytes;
        ++section.count;
        section.payloadBytes += facts.payloadBytes;
        section.invalid += facts.has(MessageFacts::kInvalid) ? 1 : 0;
        section.overBudget += facts.has(MessageFacts::kOverBudget) ? 1 : 0;
        section.incomplete += facts.has(MessageFacts::kIncomplete) ? 1 : 0;
        if (facts.has(MessageFacts::kRequest)) {
            ++stats.requests;
            // Neither flag set means that the pairing could not tell yet. Such a request counts in
            // requests at once but enters times only when checkPending settles it.
            if (facts.has(MessageFacts::kAnswered) || facts.has(MessageFacts::kUnanswered)) {
                settle(stats, facts.has(MessageFacts::kAnswered), facts.replyMs);
            } else {
                pending_->push_back({uint32_t(batch.first + i), uint32_t(id), facts.line, false});
                ++pendingLeft_;
            }
        }
        bins_.add(facts.line, unwrapped, facts.payloadBytes);
        timeline_.add(unwrapped, facts.payloadBytes);
    }
    ++version_;
    if (pendingLeft_ > 0 && running_ && !pendingTimer_->isActive()) pendingTimer_->start();
}

void TrafficStatistics::settle(NameStats& name, bool answered, int64_t replyMs) {
    if (answered)
        name.times.addAnswered(replyMs);
    else
        name.times.addUnanswered();
    // The summary itself stays as it was until summarise picks the name up.
    name.summaryDirty = true;
}

void TrafficStatistics::noteChange() {
    // The first change starts the wait and later ones share it; a restart would hold changed()
    // back under steady traffic.
    if (!changeTimer_->isActive()) changeTimer_->start();
}

void TrafficStatistics::emitChanged() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // While messages remain uncounted, a round that began 700 ms ago blocks another, and the names
    // stay dirty for a later call. Once all are counted the interval no longer matters.
    if (!isComputing() || now - lastSummaryMs_ >= kSummaryIntervalMs) summarise();
    emit changed();
}

// Asks the pairing again about the requests not settled before, on the pool.
void TrafficStatistics::checkPending() {
    if (checkingPending_ || pendingLeft_ == 0) {
        if (pendingLeft_ == 0) pendingTimer_->stop();
        return;
    }
    checkingPending_ = true;
    // Fixes how far the task reads. Requests appended after this are left to the next check.
    const uint64_t size = pending_->size();
    struct Settled {
        uint64_t position;
        TrafficModel::RequestOutcome outcome;
    };
    auto settled = std::make_shared<std::vector<Settled>>();
    const uint64_t generation = generation_;
    model_.pool().post(
        [this, settled, size, generation, model = &model_, pending = pending_] {
            // The list only grows while this runs: a clear or a compaction
            // replaces it, and the old one stays this task's.
            for (uint64_t position = 0; position < size; ++position) {
                const PendingRequest& request = (*pending)[position];
                // The GUI thread sets this flag only in the callback below, after the task has
                // done its reading, and checkingPending_ keeps a second check from overlapping.
                if (request.settled) continue;
                if (const auto outcome = model->requestOutcome(request.message))
                    settled->push_back({position, *outcome});
            }
            QMetaObject::invokeMethod(
                this,
                [this, settled, generation] {
                    // Lowered before the generation is compared: a clear during the check would
                    // otherwise block every later one.
                    checkingPending_ = false;
                    if (generation != generation_) return;
                    for (const Settled& done : *settled) {
                        // The position still fits, because within one generation only
                        // compactPending moves entries, and it runs after this loop.
                        PendingRequest& request = (*pending_)[done.position];
                        request.settled = true;
                        settle(sections_[request.line].names[request.nameId], done.outcome.answered,
                               done.outcome.firstReplyMs);
                        --pendingLeft_;
                    }
                    if (!settled->empty()) {
                        compactPending();
                        ++version_;
                        noteChange();
                    }
                    if (pendingLeft_ == 0) pendingTimer_->stop();
                },
                Qt::QueuedConnection);
        },
        DecodePool::Priority::Background);
}

// Keeps only the requests still pending once most are settled.
void TrafficStatistics::compactPending() {
    // With 100 entries, 51 open ones leave the list as it is and 50 cause a rebuild, so the
    // copying stays in proportion to the requests settled.
    if (pendingLeft_ * 2 > pending_->size()) return;
    auto left = std::make_shared<SegmentedList<PendingRequest>>();
    for (uint64_t i = 0; i < pending_->size(); ++i)
        if (!(*pending_)[i].settled) left->push_back((*pending_)[i]);
    pending_ = std::move(left);
}

// Brings the summaries of the names with new response times up to date on
// the pool, from copies of their times.
void TrafficStatistics::summarise() {
    if (summarising_) return;
    struct Job {
        int line;
        uint32_t id;
        ResponseTimes times;
        std::optional<ResponseTimes::Summary> summary;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    for (int line = 0; line < IoBins::kLines; ++line) {
        std::vector<NameStats>& names = sections_[std::size_t(line)].names;
        for (std::size_t id = 0; id < names.size(); ++id) {
            if (!names[id].summaryDirty) continue;
            // Lowered before the times are copied for the task. A time settled afterwards raises
            // it again, and that is how the callback sees that another round is due.
            names[id].summaryDirty = false;
            jobs->push_back({line, uint32_t(id), names[id].times, std::nullopt});
        }
    }
    if (jobs->empty()) return;
    summarising_ = true;
    lastSummaryMs_ = QDateTime::currentMSecsSinceEpoch();
    const uint64_t generation = generation_;
    model_.pool().post(
        [this, jobs, generation] {
            for (Job& job : *jobs) job.summary = job.times.summary();
            QMetaObject::invokeMethod(
                this,
                [this, jobs, generation] {
                    // Comes before the generation test for the same reason as in checkPending: a
                    // stale round must still make way for the next.
                    summarising_ = false;
                    if (generation != generation_) return;
                    for (const Job& job : *jobs) {
                        // Looked up by id, as the vector may have grown and moved since the job
                        // was made.
                        NameStats& name = sections_[std::size_t(job.line)].names[job.id];
                        // Times added meanwhile leave the name dirty: the next round has them.
                        name.summary = job.summary;
                    }
                    ++version_;
                    emit changed();
                    bool dirty = false;
                    for (const SectionStats& section : sections_)
                        for (const NameStats& name : section.names) dirty = dirty || name.summaryDirty;
                    // Goes through the change timer instead of calling summarise directly, so that
                    // emitChanged applies its interval.
                    if (dirty) noteChange();
                },
                Qt::QueuedConnection);
        },
        DecodePool::Priority::Background);
}

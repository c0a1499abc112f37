#pragma once

#include "analysis/time_order.h"
#include "analysis/transactions.h"
#include "window/io_bins.h"
#include "window/segmented_list.h"
#include "window/timeline_index.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class TrafficModel;
struct StatisticsBatch;

// The statistics of every message the model holds (a display filter does not
// count): per protocol and direction each message name with its count,
// payload bytes and first and last time, by the rules of zrNetLogDump
// --stats; the requests of each name with their response times; and the
// counts over time that the I/O graph draws. The messages are decoded again
// on the model's pool, in batches, and counted on the GUI thread in the
// model's order; new messages are counted as they arrive, a clear of the
// model takes everything away. Lives on the GUI thread, as a child of the
// model: it goes after the model's pool has ended the tasks that call it.
class TrafficStatistics : public QObject {
    Q_OBJECT

public:
    struct NameStats {
        QString name;
        uint64_t count = 0;
        uint64_t payloadBytes = 0;
        uint32_t firstStamp = 0;     // as the log holds them
        uint32_t lastStamp = 0;
        uint64_t firstUnwrapped = 0; // on the unwrapped clock of its store
        uint64_t lastUnwrapped = 0;
        // Client-to-server messages with a Trans ID; the settled ones are in times.
        uint64_t requests = 0;
        ResponseTimes times;
        std::optional<ResponseTimes::Summary> summary;   // of times, when computed
        bool summaryDirty = false;
    };
    struct SectionStats {
        bool listed = false;
        std::vector<NameStats> names;   // in the order they were first counted
        QHash<QString, uint32_t> ids;
        uint64_t count = 0;
        uint64_t payloadBytes = 0;
        uint64_t invalid = 0;
        uint64_t overBudget = 0;
        uint64_t incomplete = 0;
    };

    explicit TrafficStatistics(TrafficModel& model, QObject* parent = nullptr);
    // Drops what is being computed; touches the model no more.
    ~TrafficStatistics() override;

    // While running, what is not counted yet is, and new messages follow.
    void setRunning(bool running);
    // Cancel: stops where the counting stands, until resume().
    void cancel();
    void resume();
    bool isStopped() const { return stopped_; }
    // Whether messages of the model are not counted yet.
    bool isComputing() const;
    uint64_t countedMessages() const { return committed_; }
    uint64_t modelMessages() const;
    // Requests whose pairing is not settled yet.
    uint64_t pendingRequests() const { return pendingLeft_; }
    // Whether response-time summaries are being brought up to date.
    bool isSummarising() const { return summarising_; }
    // Whether every message is counted and shown: nothing computes, no
    // change waits to be told.
    bool isUpToDate() const;

    // Sections by queue index (protocol index * 2 + direction).
    const SectionStats& section(int line) const { return sections_[std::size_t(line)]; }
    const IoBins& bins() const { return bins_; }
    const TimelineIndex& timeline() const { return timeline_; }
    const TrafficModel& model() const { return model_; }
    // Grows with every change of the numbers.
    uint64_t version() const { return version_; }

    // Batches of this many messages; tests make them small.
    void setBatchSize(uint64_t messages) { batchSize_ = messages; }

signals:
    // The numbers changed; a few times a second at most.
    void changed();
    // Every number was taken away (the model was cleared).
    void reset();

private:
    struct Run;
    struct PendingRequest {
        uint32_t message;
        uint32_t nameId;
        uint8_t line;
        bool settled;
    };

    void onModelAppended();
    void onModelCleared();
    void postBatches();
    void commitBatches();
    void count(const StatisticsBatch& batch);
    void settle(NameStats& name, bool answered, int64_t replyMs);
    void noteChange();
    void emitChanged();
    void checkPending();
    void compactPending();
    void summarise();

    TrafficModel& model_;
    std::array<SectionStats, IoBins::kLines> sections_;
    IoBins bins_;
    TimelineIndex timeline_;
    std::vector<UnwrappedClock> clocks_;   // by store id
    // Read by the pool's check of them while the GUI thread appends.
    std::shared_ptr<SegmentedList<PendingRequest>> pending_ = std::make_shared<SegmentedList<PendingRequest>>();
    uint64_t pendingLeft_ = 0;
    bool checkingPending_ = false;
    bool summarising_ = false;
    qint64 lastSummaryMs_ = -1000000;

    std::shared_ptr<Run> run_;
    bool running_ = false;
    bool stopped_ = false;
    uint64_t posted_ = 0;
    uint64_t committed_ = 0;
    int inFlight_ = 0;
    uint64_t batchSize_ = 2048;
    uint64_t version_ = 0;
    // Counts the clears: work started before one has nothing to give.
    uint64_t generation_ = 0;

    QTimer* appendTimer_ = nullptr;
    QTimer* changeTimer_ = nullptr;
    QTimer* pendingTimer_ = nullptr;
};

#pragma once

#include "analysis/display_filter.h"
#include "window/message_entry.h"
#include "window/segmented_list.h"
#include "window/traffic_source.h"

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class DecodePool;
class TrafficModel;

// What the window's tree shows: every message of the model, or those that a
// display filter keeps, in the model's order. Without a filter it is the
// model itself; with one it keeps the model's index of each message kept (4
// bytes a message kept) and evaluates the messages on the model's pool, those
// that arrive later too. Messages are shown as their evaluation ends, in
// order, so the count grows while a filter is applied. Lives on the GUI thread.
class DisplayedMessages : public TrafficSource {
    Q_OBJECT

public:
    explicit DisplayedMessages(TrafficModel& model, QObject* parent = nullptr);
    ~DisplayedMessages() override;

    // TrafficSource (indices are those of the messages shown):
    uint64_t messageCount() const override;
    TopLine topLine(uint64_t message) const override;
    std::shared_ptr<const DisplayTree> tree(uint64_t message, int waitMs) override;

    TrafficModel& model() const { return model_; }
    // The model's index of a message shown.
    uint64_t modelIndexOf(uint64_t message) const;
    // The first message shown whose model index is at or after the given one;
    // messageCount() when there is none.
    uint64_t firstShownAtOrAfter(uint64_t modelIndex) const;

    // The entry of a message shown; from any thread, for the messages below a
    // count taken on the GUI thread, as long as the filter stays.
    const MessageEntry& entry(uint64_t message) const;
    // Keeps a tree decoded elsewhere (a search's match) for the next tree().
    void keepTree(uint64_t message, std::shared_ptr<const DisplayTree> tree);

    // Shows only the messages that the filter accepts; nothing shows them all
    // again at once. Either way every message is taken away first
    // (messagesCleared) and the messages kept are appended as they are found.
    void setFilter(std::optional<DisplayFilter> filter);
    const std::optional<DisplayFilter>& filter() const { return filter_; }
    // Whether messages wait for their evaluation.
    bool isEvaluating() const;
    // The part evaluated of the messages that were there when the filter was
    // set, 0 to 1.
    double evaluationProgress() const;

signals:
    // The messages that were there when the filter was set are all evaluated.
    void filterApplied();

private:
    struct Evaluation;

    void onModelAppended();
    void onModelCleared();
    void onModelTreeReady(uint64_t modelIndex);
    void postBatches();
    void commitBatches();

    TrafficModel& model_;
    std::optional<DisplayFilter> filter_;
    // The model's indices of the messages kept, with a filter.
    SegmentedList<uint32_t> kept_;
    std::shared_ptr<Evaluation> evaluation_;
};

/*
 * Turns a run of consecutive messages into compact facts: each entry is decoded again into a tree,
 * from which its outcome, request state and name are read. Each pass of the loop adds exactly one
 * fact, so facts[i] describes message first + i even when cancelling cuts the batch short. A name
 * is stored once per batch and the facts refer to it by index.
 */
#include "window/statistics_batch.h"

#include "analysis/message_names.h"
#include "analysis/message_outcome.h"
#include "analysis/transactions.h"
#include "capture/net_log_header.h"
#include "window/store_decoding.h"
#include "window/traffic_model.h"

#include <QHash>

StatisticsBatch computeStatisticsBatch(const TrafficModel& model, uint64_t first,
                                       const std::vector<MessageEntry>& entries, const std::atomic<bool>& cancelled) {
    StatisticsBatch batch;
    batch.first = first;
    batch.facts.reserve(entries.size());
    QHash<QString, uint16_t> nameIndices;
    StoreInfo store;
    // Stands for no store looked up yet, so the first entry fetches its own, provided no store has
    // this id. Later entries reuse that store until the id changes.
    uint32_t storeId = UINT32_MAX;
    // Declared outside the loop body's inner block because top may point into it until the name
    // has been read.
    DisplayTree topLineOnly;
    for (std::size_t i = 0; i < entries.size() && !cancelled.load(std::memory_order_relaxed); ++i) {
        const MessageEntry& entry = entries[i];
        if (entry.storeId() != storeId) {
            storeId = entry.storeId();
            store = model.store(storeId);
        }
        MessageFacts facts;
        facts.storeId = storeId;
        facts.line = uint8_t(queueIndexOf(store.protocolIndex, store.direction));
        // The store as looked up for the batch: a lookup per message would
        // have every thread of the pool wait on the model's lock.
        DecodedAgain about;
        const std::unique_ptr<DisplayTree> tree =
            store.store != nullptr ? decodeMessageAgain(entry, store, &about) : std::make_unique<DisplayTree>();
        facts.payloadBytes = about.payloadBytes;
        facts.timeStamp = about.timeStamp;
        const DisplayNode* top = tree->firstTop();
        if (top == nullptr) {
            // Its records are gone (the model was cleared meanwhile): the top
            // line alone names it; the batch is dropped anyway.
            topLineOnly.clear();
            top = topLineOnly.appendTopNode(model.topLineOf(entry).text);
        }
        const MessageOutcome outcome = outcomeOf(*top);
        if (outcome.invalid) facts.flags |= MessageFacts::kInvalid;
        if (outcome.overBudget) facts.flags |= MessageFacts::kOverBudget;
        if (outcome.incomplete) facts.flags |= MessageFacts::kIncomplete;
        // Direction 0 is client to server. While the pairing is not settled, only kRequest is set
        // and replyMs stays 0, so replyMs means something only together with kAnswered.
        if (store.direction == 0 && transIdOf(*top)) {
            facts.flags |= MessageFacts::kRequest;
            if (const auto requestOutcome = model.requestOutcome(first + i)) {
                facts.flags |= requestOutcome->answered ? MessageFacts::kAnswered : MessageFacts::kUnanswered;
                facts.replyMs = requestOutcome->firstReplyMs;
            }
        }
        const QString name = messageNameOf(*top).toString();
        auto index = nameIndices.constFind(name);
        if (index == nameIndices.constEnd()) {
            // The index is the place the name is about to take, so it is read before the
            // push_back: names A, B, A give 0, 1, 0. It fits as long as a batch has at most 65536
            // different names.
            index = nameIndices.insert(name, uint16_t(batch.names.size()));
            batch.names.push_back(name);
        }
        facts.nameIndex = index.value();
        batch.facts.push_back(facts);
    }
    return batch;
}

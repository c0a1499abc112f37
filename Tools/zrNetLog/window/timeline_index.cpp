#include "window/timeline_index.h"

#include "capture/net_log_header.h"
#include "window/traffic_model.h"

#include <algorithm>

void TimelineIndex::clear() {
    spans_.clear();
    bytes_ = SegmentedList<uint16_t>();
    largeBytes_.clear();
    lowest_ = UINT64_MAX;
    highest_ = 0;
}

void TimelineIndex::beginSpan(StoreClocks clocks) {
    Span span;
    span.first = bytes_.size();
    span.clocks = std::move(clocks);
    spans_.push_back(std::move(span));
}

void TimelineIndex::add(uint64_t unwrappedStamp, uint64_t payloadBytes) {
    Span& span = spans_.back();
    ++span.count;
    span.lowest = std::min(span.lowest, unwrappedStamp);
    span.highest = std::max(span.highest, unwrappedStamp);
    lowest_ = std::min(lowest_, unwrappedStamp);
    highest_ = std::max(highest_, unwrappedStamp);
    if (payloadBytes >= kLargeBytes) {
        largeBytes_.insert(bytes_.size(), payloadBytes);
        bytes_.push_back(kLargeBytes);
    } else {
        bytes_.push_back(uint16_t(payloadBytes));
    }
}

uint64_t TimelineIndex::payloadBytesOf(uint64_t message) const {
    const uint16_t bytes = bytes_[message];
    return bytes == kLargeBytes ? largeBytes_.value(message) : bytes;
}

void TimelineIndex::walk(const TrafficModel& model, const Span& span, const Visit& visit) const {
    StoreClocks clocks = span.clocks;
    struct Store {
        uint32_t id;
        StoreInfo info;
    };
    std::vector<Store> stores;
    for (uint64_t message = span.first; message < span.first + span.count; ++message) {
        const MessageEntry& entry = model.entry(message);
        auto store = std::find_if(stores.begin(), stores.end(), [&](const Store& s) { return s.id == entry.storeId(); });
        if (store == stores.end()) {
            stores.push_back({entry.storeId(), model.store(entry.storeId())});
            store = stores.end() - 1;
        }
        auto clock = std::find_if(clocks.begin(), clocks.end(), [&](const auto& c) { return c.first == entry.storeId(); });
        if (store->info.store == nullptr || clock == clocks.end()) continue;
        const uint64_t stamp = clock->second.unwrap(store->info.store->timeStampAt(entry.front()));
        visit(message, stamp, int(queueIndexOf(store->info.protocolIndex, store->info.direction)),
              payloadBytesOf(message));
    }
}

void TimelineIndex::scan(const TrafficModel& model, uint64_t from, uint64_t to, const Visit& visit) const {
    for (const Span& span : spans_) {
        if (span.count == 0 || span.highest < from || span.lowest >= to) continue;
        walk(model, span, [&](uint64_t message, uint64_t stamp, int line, uint64_t bytes) {
            if (stamp >= from && stamp < to) visit(message, stamp, line, bytes);
        });
    }
}

std::optional<uint64_t> TimelineIndex::firstAtOrAfter(const TrafficModel& model, uint64_t unwrappedStamp) const {
    std::optional<uint64_t> found;
    uint64_t foundStamp = UINT64_MAX;
    for (const Span& span : spans_) {
        // A span whose earliest message is not earlier than the one found
        // holds no better one: among equal stamps the first found wins.
        if (span.count == 0 || span.highest < unwrappedStamp || span.lowest >= foundStamp) continue;
        walk(model, span, [&](uint64_t message, uint64_t stamp, int, uint64_t) {
            if (stamp >= unwrappedStamp && stamp < foundStamp) {
                found = message;
                foundStamp = stamp;
            }
        });
    }
    return found;
}

uint64_t TimelineIndex::heldBytes() const {
    uint64_t bytes = bytes_.heldBytes() + uint64_t(largeBytes_.size()) * 32;
    for (const Span& span : spans_) bytes += sizeof(Span) + span.clocks.capacity() * sizeof(span.clocks[0]);
    return bytes;
}

#pragma once

#include "protocol/display_nodes.h"
#include "window/record_store.h"
#include "window/traffic_source.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

// What the window keeps of a decoded message: where its decoding began in its
// store, and its top line in a few bits (the time text comes from the store,
// the rest of the text from a table of texts that messages share). 20 bytes,
// whatever the message holds; its tree is decoded again when it is opened.
struct MessageEntry {
    RecordPosition front;       // the record at the front of its queue when its decoding began
    uint32_t readBefore = 0;    // bytes of that record that the messages before it had read
    uint32_t textAndColour = 0; // top text id (low 24 bits), colour id (high 8 bits)
    uint32_t storeAndFlags = 0; // store id (low 24 bits), flags (high 8 bits)

    enum Flag : uint32_t {
        kTextAfterTime = 1,     // the top text is the time text followed by the shared text
        kBold = 2,
        kFixedPitch = 4,
        kHasForeground = 8,
        kHasChildren = 16,
    };

    uint32_t textId() const { return textAndColour & 0xffffff; }
    uint32_t colourId() const { return textAndColour >> 24; }
    uint32_t storeId() const { return storeAndFlags & 0xffffff; }
    bool has(Flag flag) const { return ((storeAndFlags >> 24) & flag) != 0; }
};
static_assert(sizeof(MessageEntry) == 20);

inline constexpr uint32_t kMaxStoreId = 0xffffff;

// The texts and colours of top lines, each kept once: a log of millions of
// messages has a few hundred different message names. Any thread may add.
class TopLineTable {
public:
    TopLineTable();

    uint32_t textId(const QString& text);
    QString text(uint32_t id) const;
    uint32_t colourId(NodeColour colour);
    NodeColour colour(uint32_t id) const;

    // Drops every text and colour (the window's Clear output).
    void clear();

private:
    mutable std::mutex mutex_;
    QHash<QString, uint32_t> textIds_;
    std::vector<QString> texts_;
    std::vector<NodeColour> colours_;
};

// The entry of a message whose top node is top, decoded from the store
// storeId with the given time text, from the front record and the bytes of
// it already read.
MessageEntry makeMessageEntry(const DisplayNode& top, const QString& timeText, RecordPosition front,
                              uint32_t readBefore, uint32_t storeId, TopLineTable& table);

// The top line an entry stands for; timeStamp is its front record's.
TopLine topLineOf(const MessageEntry& entry, uint32_t timeStamp, const TopLineTable& table);

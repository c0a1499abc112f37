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
// the rest of the text from a table of texts that messages share). 16 bytes,
// whatever the message holds; its tree is decoded again when it is opened.
class MessageEntry {
public:
    enum Flag : uint32_t {
        kTextAfterTime = 1,     // the top text is the time text followed by the shared text
        kBold = 2,
        kFixedPitch = 4,
        kHasForeground = 8,
        kHasChildren = 16,
    };

    MessageEntry() = default;
    // The record at the front of its queue when its decoding began, and the
    // bytes of it that the messages before it had read.
    MessageEntry(RecordPosition front, uint32_t readBefore, uint32_t storeId, uint32_t textId, uint32_t colourId,
                 uint32_t flags)
        : offset_(front.offset), colourId_(colourId), flags_(flags), block_(front.block), storeId_(storeId),
          textId_(textId), readBefore_(readBefore) {}

    RecordPosition front() const { return {block_, offset_}; }
    uint32_t readBefore() const { return readBefore_; }
    uint32_t storeId() const { return storeId_; }
    uint32_t textId() const { return textId_; }
    uint32_t colourId() const { return colourId_; }
    bool has(Flag flag) const { return (flags_ & flag) != 0; }

private:
    // Offsets in a block of RecordStore::kBlockBytes; a record too large for
    // one has a block of its own, at offset 0.
    uint32_t offset_ : 22 = 0;
    uint32_t colourId_ : 3 = 0;
    uint32_t flags_ : 7 = 0;
    uint32_t block_ : 16 = 0;
    uint32_t storeId_ : 16 = 0;
    uint32_t textId_ = 0;
    uint32_t readBefore_ = 0;
};
static_assert(sizeof(MessageEntry) == 16);
static_assert(RecordStore::kBlockBytes <= (1u << 22));

// Stores a window can name at once, top-line colours a table can hold.
inline constexpr uint32_t kMaxStores = 1u << 16;
inline constexpr uint32_t kMaxTopLineColours = 1u << 3;

// The texts and colours of top lines, each kept once: a log of millions of
// messages has a few hundred different message names. Any thread may add.
class TopLineTable {
public:
    TopLineTable();

    uint32_t textId(const QString& text);
    QString text(uint32_t id) const;
    uint32_t colourId(NodeColour colour);
    NodeColour colour(uint32_t id) const;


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

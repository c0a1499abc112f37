/*
 * Turns a decoded message's top node into a compact entry and turns such an entry back into the
 * line to draw. Both directions go through a TopLineTable: the entry holds ids from it, so it must
 * be read with the table it was made with. The table only grows, which keeps ids already given out
 * valid, and its mutex is held for each lookup or insertion.
 */
#include "window/message_entry.h"

#include "protocol/payload_readers.h"

TopLineTable::TopLineTable() = default;

uint32_t TopLineTable::textId(const QString& text) {
    std::lock_guard lock(mutex_);
    const auto found = textIds_.constFind(text);
    if (found != textIds_.constEnd()) return found.value();
    // The size before the push is the new text's index in texts_, which is what text() looks up.
    const auto id = uint32_t(texts_.size());
    texts_.push_back(text);
    textIds_.insert(text, id);
    return id;
}

QString TopLineTable::text(uint32_t id) const {
    std::lock_guard lock(mutex_);
    return id < texts_.size() ? texts_[id] : QString();
}

// Top nodes come in the protocols' colours and red, far fewer than the table holds.
uint32_t TopLineTable::colourId(NodeColour colour) {
    std::lock_guard lock(mutex_);
    for (std::size_t id = 0; id < colours_.size(); ++id)
        if (colours_[id] == colour) return uint32_t(id);
    // A colour id has only three bits in an entry, so once eight colours are held a further one
    // gets id 0 and shares the first colour.
    if (colours_.size() == kMaxTopLineColours) return 0;
    colours_.push_back(colour);
    return uint32_t(colours_.size() - 1);
}

NodeColour TopLineTable::colour(uint32_t id) const {
    std::lock_guard lock(mutex_);
    return id < colours_.size() ? colours_[id] : 0;
}

MessageEntry makeMessageEntry(const DisplayNode& top, const QString& timeText, RecordPosition front,
                              uint32_t readBefore, uint32_t storeId, TopLineTable& table) {
    uint32_t flags = 0;
    uint32_t textId = 0;
    // With the time text "00000.003", the top text "00000.003 --> Ping" stores only " --> Ping",
    // which the same message at other times shares.
    if (top.text().startsWith(timeText)) {
        flags |= MessageEntry::kTextAfterTime;
        textId = table.textId(top.text().mid(timeText.size()));
    } else {
        textId = table.textId(top.text());
    }
    uint32_t colourId = 0;
    if (top.hasForeground()) {
        flags |= MessageEntry::kHasForeground;
        colourId = table.colourId(top.foreground());
    }
    if (top.isBold()) flags |= MessageEntry::kBold;
    if (top.isFixedPitch()) flags |= MessageEntry::kFixedPitch;
    if (top.firstChild() != nullptr) flags |= MessageEntry::kHasChildren;
    return MessageEntry(front, readBefore, storeId, textId, colourId, flags);
}

TopLine topLineOf(const MessageEntry& entry, uint32_t timeStamp, const TopLineTable& table) {
    TopLine line;
    line.text = table.text(entry.textId());
    if (entry.has(MessageEntry::kTextAfterTime)) line.text.prepend(timeText(timeStamp));
    line.hasForeground = entry.has(MessageEntry::kHasForeground);
    if (line.hasForeground) line.foreground = table.colour(entry.colourId());
    line.bold = entry.has(MessageEntry::kBold);
    line.fixedPitch = entry.has(MessageEntry::kFixedPitch);
    line.hasChildren = entry.has(MessageEntry::kHasChildren);
    return line;
}

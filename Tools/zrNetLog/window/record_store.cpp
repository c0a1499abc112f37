/*
 * Packs records back to back into large blocks and hands them out again as copies, with one mutex
 * guarding the block list and the counters. An append fills the last block or starts another, then
 * wakes waiting readers. A reader takes the lock to find its block and how far that is written,
 * then decodes up to that mark without locking. Positions are a block index and a byte offset, so
 * the list only grows and a released block leaves an empty slot.
 */
#include "window/record_store.h"

#include <algorithm>
#include <cstring>

namespace {

// The header of a record: time stamp, then the length 7 bits a byte, low
// bits first, the top bit set on every byte but the last.
uint32_t writeHeader(uint8_t* at, uint32_t timeStamp, uint32_t length) {
    // The stamp goes in with memcpy because records start at arbitrary, possibly unaligned
    // offsets. A length of 300 becomes the bytes 0xAC 0x02, making a header of 6 bytes; a length
    // of 0 still takes one byte.
    std::memcpy(at, &timeStamp, 4);
    uint32_t used = 4;
    for (; length >= 0x80; length >>= 7) at[used++] = uint8_t(length | 0x80);
    at[used++] = uint8_t(length);
    return used;
}

// Reads a header; returns its size.
uint32_t readHeader(const uint8_t* at, uint32_t& timeStamp, uint32_t& length) {
    std::memcpy(&timeStamp, at, 4);
    uint32_t used = 4;
    length = 0;
    for (int shift = 0;; shift += 7) {
        // For 0xAC 0x02 this adds 44, then 2 << 7 = 256, giving 300.
        const uint8_t byte = at[used++];
        length |= uint32_t(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return used;
    }
}

}  // namespace

void RecordStore::append(std::span<const uint8_t> payload, uint32_t timeStamp) {
    // Reserves the longest header, so a block may be left with a few unused bytes. The largest
    // payload plus 9 is 0xffffff09, which still fits the 32-bit capacity.
    const uint64_t recordBytes = kMaxHeaderBytes + payload.size();
    std::lock_guard lock(mutex_);
    // The last slot is empty when its block has been released; a new block then follows it.
    if (blocks_.empty() || blocks_.back() == nullptr || blocks_.back()->capacity - blocks_.back()->used < recordBytes) {
        auto block = std::make_shared<Block>();
        block->capacity = uint32_t(std::max<uint64_t>(kBlockBytes, recordBytes));
        block->bytes.reset(new uint8_t[block->capacity]);
        heldBytes_ += block->capacity;
        blocks_.push_back(std::move(block));
    }
    Block& block = *blocks_.back();
    const auto length = uint32_t(payload.size());
    uint8_t* record = block.bytes.get() + block.used;
    const uint32_t headerBytes = writeHeader(record, timeStamp, length);
    if (length > 0) std::memcpy(record + headerBytes, payload.data(), length);
    block.used += headerBytes + length;
    ++records_;
    payloadBytes_ += length;
    if (waiting_ > 0) appended_.notify_all();
}

void RecordStore::seal() {
    std::lock_guard lock(mutex_);
    sealed_ = true;
    appended_.notify_all();
}

bool RecordStore::isSealed() const {
    std::lock_guard lock(mutex_);
    return sealed_;
}

uint64_t RecordStore::recordCount() const {
    std::lock_guard lock(mutex_);
    return records_;
}

uint64_t RecordStore::payloadBytes() const {
    std::lock_guard lock(mutex_);
    return payloadBytes_;
}

uint64_t RecordStore::heldBytes() const {
    std::lock_guard lock(mutex_);
    return heldBytes_;
}

uint32_t RecordStore::timeStampAt(RecordPosition position) const {
    std::shared_ptr<const Block> block;
    {
        // The lock covers only the lookup: the shared pointer keeps the block alive while the
        // stamp is read.
        std::lock_guard lock(mutex_);
        block = blockAt(position);
    }
    uint32_t timeStamp = 0;
    if (block != nullptr) std::memcpy(&timeStamp, block->bytes.get() + position.offset, 4);
    return timeStamp;
}

void RecordStore::releaseBefore(RecordPosition position) {
    std::lock_guard lock(mutex_);
    for (uint32_t index = 0; index < position.block && index < blocks_.size(); ++index) {
        if (blocks_[index] == nullptr) continue;
        heldBytes_ -= blocks_[index]->capacity;
        // The slot stays, so the indexes in existing positions remain valid.
        blocks_[index] = nullptr;
    }
}

void RecordStore::wakeReaders() {
    // Taking the lock means a reader that has just found its stop flag unset is already waiting
    // when the notification comes. Set the flag before calling this.
    std::lock_guard lock(mutex_);
    appended_.notify_all();
}

std::shared_ptr<const RecordStore::Block> RecordStore::blockAt(RecordPosition& position) const {
    while (position.block < blocks_.size()) {
        const std::shared_ptr<Block>& block = blocks_[position.block];
        if (block != nullptr && position.offset < block->used) return block;
        // The position stays at this block's end, where the next record may still be written.
        if (position.block + 1 == blocks_.size()) return nullptr;   // the end of what is appended
        position = RecordPosition{position.block + 1, 0};
    }
    return nullptr;
}

RecordStore::Reader::Reader(std::shared_ptr<const RecordStore> store, RecordPosition from)
    : store_(std::move(store)), position_(from), lastRecord_(from) {}

bool RecordStore::Reader::next(std::vector<uint8_t>& bytes, uint32_t& timeStamp, bool wait,
                               const std::atomic<bool>* stop, uint64_t* recordsAtEnd) {
    // Within the part of a block known to be written, no lock is needed:
    // blocks never move and what is written in them never changes.
    if (block_ == nullptr || position_.block != blockIndex_ || position_.offset >= blockUsed_) {
        std::unique_lock lock(store_->mutex_);
        for (;;) {
            block_ = store_->blockAt(position_);
            // The block is tested before the seal, so a sealed store still yields its remaining
            // records.
            if (block_ != nullptr || !wait || store_->sealed_ || (stop != nullptr && stop->load())) break;
            ++store_->waiting_;
            store_->appended_.wait(lock);
            --store_->waiting_;
        }
        if (block_ == nullptr) {
            // Read under the same lock as the failed lookup, so no append can slip in between.
            if (recordsAtEnd != nullptr) *recordsAtEnd = store_->records_;
            return false;
        }
        blockIndex_ = position_.block;
        blockUsed_ = block_->used;
    }
    const uint8_t* record = block_->bytes.get() + position_.offset;
    uint32_t length = 0;
    const uint32_t headerBytes = readHeader(record, timeStamp, length);
    bytes.assign(record + headerBytes, record + headerBytes + length);
    // Taken after the lookup, which may have moved the position into a later block.
    lastRecord_ = position_;
    position_.offset += headerBytes + length;
    return true;
}

void RecordStore::Reader::moveToEnd() {
    std::lock_guard lock(store_->mutex_);
    position_ = store_->endLocked();
}

RecordPosition RecordStore::endLocked() const {
    if (blocks_.empty()) return {};
    const auto last = uint32_t(blocks_.size() - 1);
    // For a released last block, offset 0 is enough: blockAt steps past the empty slot once
    // another block follows.
    return {last, blocks_[last] != nullptr ? blocks_[last]->used : 0};
}

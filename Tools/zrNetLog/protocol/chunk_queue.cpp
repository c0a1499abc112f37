#include "protocol/chunk_queue.h"

#include "protocol/decode_error.h"

#include <cstring>
#include <memory>

std::unique_ptr<ChunkQueue> ChunkQueue::substream(std::vector<uint8_t> bytes) {
    auto queue = std::make_unique<ChunkQueue>();
    queue->push(std::move(bytes), 0);
    return queue;
}

void ChunkQueue::push(std::vector<uint8_t> bytes, uint32_t timeStamp) {
    std::lock_guard lock(mutex_);
    unread_ += bytes.size();
    chunks_.push_back(Chunk{std::move(bytes), 0, timeStamp});
}

void ChunkQueue::read(void* destination, uint64_t byteCount) { take(static_cast<uint8_t*>(destination), byteCount); }

void ChunkQueue::skip(uint64_t byteCount) { take(nullptr, byteCount); }

void ChunkQueue::take(uint8_t* destination, uint64_t byteCount) {
    std::unique_lock lock(mutex_);
    while (byteCount > 0) {
        if (chunks_.empty() && !pullFromSource()) throw NoMoreBytes();
        Chunk& front = chunks_.front();
        const uint64_t unread = front.bytes.size() - front.readPosition;
        if (byteCount < unread) {
            if (destination) std::memcpy(destination, front.bytes.data() + front.readPosition, byteCount);
            front.readPosition += byteCount;
            consumed_ += byteCount;
            unread_ -= byteCount;
            return;
        }
        if (destination && unread > 0) {
            std::memcpy(destination, front.bytes.data() + front.readPosition, unread);
            destination += unread;
        }
        consumed_ += unread;
        unread_ -= unread;
        byteCount -= unread;
        chunks_.pop_front();
    }
}

void ChunkQueue::skipRestOfChunk() {
    std::lock_guard lock(mutex_);
    if (chunks_.empty() || chunks_.front().readPosition == 0) return;
    const uint64_t unread = chunks_.front().bytes.size() - chunks_.front().readPosition;
    consumed_ += unread;
    unread_ -= unread;
    chunks_.pop_front();
}

uint64_t ChunkQueue::remaining() const {
    std::lock_guard lock(mutex_);
    return unread_;
}

void ChunkQueue::clear() {
    std::lock_guard lock(mutex_);
    chunks_.clear();
    unread_ = 0;
    source_ = nullptr;
}

uint32_t ChunkQueue::frontTime() const {
    std::lock_guard lock(mutex_);
    return chunks_.empty() ? 0 : chunks_.front().timeStamp;
}

uint64_t ChunkQueue::frontReadPosition() const {
    std::lock_guard lock(mutex_);
    return chunks_.empty() ? 0 : chunks_.front().readPosition;
}

bool ChunkQueue::hasChunk() {
    std::lock_guard lock(mutex_);
    return !chunks_.empty() || pullFromSource();
}

std::size_t ChunkQueue::chunkCount() const {
    std::lock_guard lock(mutex_);
    return chunks_.size();
}

uint64_t ChunkQueue::consumed() const {
    std::lock_guard lock(mutex_);
    return consumed_;
}

void ChunkQueue::setChunkSource(ChunkSource source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

bool ChunkQueue::pullFromSource() {
    if (!source_) return false;
    Chunk chunk;
    if (!source_(chunk.bytes, chunk.timeStamp)) {
        source_ = nullptr;
        return false;
    }
    unread_ += chunk.bytes.size();
    chunks_.push_back(std::move(chunk));
    return true;
}

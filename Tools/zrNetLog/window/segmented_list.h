#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// An append-only list in segments of a fixed size: growing it never copies
// what it holds, so a list of millions of entries never needs twice its room
// on the way. The directory of segments is reserved whole when the first
// segment is made and never moves either: other threads may read the entries
// below a size they were given while one thread appends.
template <typename T, std::size_t kSegmentSize = 65536>
class SegmentedList {
public:
    static constexpr std::size_t kMaxSegments = 65536;

    void push_back(const T& value) {
        if (size_ % kSegmentSize == 0) {
            if (segments_.capacity() < kMaxSegments) segments_.reserve(kMaxSegments);
            segments_.push_back(std::make_unique<T[]>(kSegmentSize));
        }
        segments_.back()[size_ % kSegmentSize] = value;
        ++size_;
    }
    const T& operator[](uint64_t index) const { return segments_[index / kSegmentSize][index % kSegmentSize]; }
    T& operator[](uint64_t index) { return segments_[index / kSegmentSize][index % kSegmentSize]; }
    uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Bytes the segments hold.
    uint64_t heldBytes() const { return uint64_t(segments_.size()) * kSegmentSize * sizeof(T); }

private:
    std::vector<std::unique_ptr<T[]>> segments_;
    uint64_t size_ = 0;
};

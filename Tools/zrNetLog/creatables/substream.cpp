#include "creatables/substream.h"

#include <algorithm>

namespace {

// Decoding runs on one thread; substreams nest as the objects do.
thread_local std::vector<const ChunkQueue*> tLiveSubstreams;

}  // namespace

Substream::Substream(std::vector<uint8_t> bytes) : queue_(ChunkQueue::substream(std::move(bytes))) {
    tLiveSubstreams.push_back(queue_.get());
}

Substream::~Substream() { std::erase(tLiveSubstreams, queue_.get()); }

bool Substream::holds(const ChunkQueue& queue) {
    return std::find(tLiveSubstreams.begin(), tLiveSubstreams.end(), &queue) != tLiveSubstreams.end();
}

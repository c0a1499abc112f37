#include "stackwalk/stack_walker.h"

#include "stackwalk/symbol_lookup.h"

zrStackWalker::zrStackWalker(std::unique_ptr<zrStackWalkPlatform> platform, uint64_t maxDepth)
    : platform_(std::move(platform)), maxDepth_(maxDepth) {}

zrStackWalker::~zrStackWalker() = default;

bool zrStackWalker::advance(zrStackFrame& frame) {
    return platform_->step(frame) && !platform_->isOutermost(frame);
}

zrStackWalker::iterator zrStackWalker::begin() {
    if (maxDepth_ != 0) {
        std::shared_ptr<zrStackFrame> frame = platform_->startFrame();
        if (frame && advance(*frame)) return iterator(this, std::move(frame), 0);
    }
    return end();
}

zrStackWalker::iterator zrStackWalker::end() { return iterator(this, nullptr, maxDepth_); }

zrStackEntry zrStackWalker::iterator::operator*() const {
    zrStackWalkPlatform& platform = *walker_->platform_;
    return symbolizeFrame(platform.symbolHandler(), depth_, platform.programCounter(*frame_));
}

zrStackWalker::iterator& zrStackWalker::iterator::operator++() {
    if (frame_ && depth_ < walker_->maxDepth_ && walker_->advance(*frame_)) {
        ++depth_;
    } else {
        depth_ = walker_->maxDepth_;
        frame_.reset();
    }
    return *this;
}

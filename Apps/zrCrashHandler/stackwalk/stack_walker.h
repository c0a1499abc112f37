#pragma once

#include "stackwalk/stack_entry.h"
#include "stackwalk/symbol_handler.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

// The state of one walk step, kept by the platform; shared by every copy of
// a walk's iterators so that they all advance together.
struct zrStackFrame {
    virtual ~zrStackFrame() = default;
};

// The platform's side of a walk over one thread of another process: the one
// walk step and the symbol handler opened for that process.
class zrStackWalkPlatform {
public:
    virtual ~zrStackWalkPlatform() = default;

    // A frame state at the walked context, before any step.
    virtual std::shared_ptr<zrStackFrame> startFrame() = 0;
    // Moves the state to the next frame: the first step to the context's own
    // frame, each later one to its caller. Returns false when the stack
    // cannot be walked further.
    virtual bool step(zrStackFrame& frame) = 0;
    virtual uint64_t programCounter(const zrStackFrame& frame) const = 0;
    // Of the frame the last step reached; 0 for a thread's outermost frame.
    virtual uint64_t returnAddress(const zrStackFrame& frame) const = 0;
    // Whether the frame the last step reached is the thread's outermost one,
    // which the walk does not list: by default a frame without a return
    // address. A platform that tells the outermost frame from one whose caller
    // cannot be found lists the latter, as the last frame of the walk.
    virtual bool isOutermost(const zrStackFrame& frame) const { return returnAddress(frame) == 0; }

    virtual zrSymbolHandler& symbolHandler() = 0;
};

// A single-pass sequence of the symbolised frames of one thread's stack,
// innermost first. The walker owns the platform's symbol handler for the
// length of the walk; its iterators must not outlive it.
class zrStackWalker {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = zrStackEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = zrStackEntry;

        iterator() = default;
        // Symbolises the current frame; does not move the iterator.
        zrStackEntry operator*() const;
        iterator& operator++();
        // Iterators are equal when their depths are; nothing else is compared.
        bool operator==(const iterator& other) const { return depth_ == other.depth_; }
        uint64_t depth() const { return depth_; }
        // At the end because the walk reached max depth with a frame beyond,
        // not because the stack ended: the walk was cut.
        bool endedAtMaxDepth() const { return frame_ != nullptr && walker_ != nullptr && depth_ == walker_->maxDepth_; }

    private:
        friend class zrStackWalker;
        iterator(zrStackWalker* walker, std::shared_ptr<zrStackFrame> frame, uint64_t depth)
            : walker_(walker), frame_(std::move(frame)), depth_(depth) {}

        zrStackWalker* walker_ = nullptr;
        std::shared_ptr<zrStackFrame> frame_;  // empty at the end
        uint64_t depth_ = 0;
    };

    zrStackWalker(std::unique_ptr<zrStackWalkPlatform> platform, uint64_t maxDepth);
    virtual ~zrStackWalker();
    zrStackWalker(const zrStackWalker&) = delete;
    zrStackWalker& operator=(const zrStackWalker&) = delete;

    // The innermost frame at depth 0, or the end when even the first step fails.
    iterator begin();
    iterator end();
    uint64_t maxDepth() const { return maxDepth_; }

private:
    // One step; true when it reached a frame that is listed.
    bool advance(zrStackFrame& frame);

    std::unique_ptr<zrStackWalkPlatform> platform_;
    uint64_t maxDepth_;
};

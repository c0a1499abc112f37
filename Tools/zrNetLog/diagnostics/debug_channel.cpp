#include "diagnostics/debug_channel.h"

#include <mutex>
#include <string>

namespace {

thread_local int tMutes = 0;

// The cap of the message being decoded on this thread.
struct MessageLines {
    bool capped = false;
    uint64_t written = 0;
    uint64_t suppressed = 0;
};
thread_local MessageLines tMessageLines;

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

DebugSink& currentSink() {
    static DebugSink sink;
    return sink;
}

void deliver(std::string_view text) {
    std::lock_guard lock(sinkMutex());
    if (currentSink())
        currentSink()(text);
    else
        writeDebugOutput(text);
}

void writeSuppressedCount() {
    if (tMessageLines.suppressed == 0) return;
    deliver("[addNodes]\n" + std::to_string(tMessageLines.suppressed) + " more debug lines of this message suppressed\n");
    tMessageLines.suppressed = 0;
}

}  // namespace

void debugChannel(std::string_view text) {
    if (tMutes > 0) return;
    if (tMessageLines.capped && tMessageLines.written++ >= kMessageDebugLineLimit) {
        ++tMessageLines.suppressed;
        return;
    }
    deliver(text);
}

void debugChannelUncapped(std::string_view text) {
    if (tMutes > 0) return;
    writeSuppressedCount();
    deliver(text);
}

DebugSink setDebugSink(DebugSink sink) {
    std::lock_guard lock(sinkMutex());
    DebugSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

DebugChannelMute::DebugChannelMute() { ++tMutes; }

DebugChannelMute::~DebugChannelMute() { --tMutes; }

MessageDebugLines::MessageDebugLines() { tMessageLines = MessageLines{true, 0, 0}; }

MessageDebugLines::~MessageDebugLines() { tMessageLines = MessageLines{}; }

void MessageDebugLines::finish() {
    if (tMutes == 0) writeSuppressedCount();
    tMessageLines = MessageLines{};
}

#include "diagnostics/debug_channel.h"

#include <mutex>

namespace {

thread_local int tMutes = 0;

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

DebugSink& currentSink() {
    static DebugSink sink;
    return sink;
}

}  // namespace

void debugChannel(std::string_view text) {
    if (tMutes > 0) return;
    std::lock_guard lock(sinkMutex());
    if (currentSink())
        currentSink()(text);
    else
        writeDebugOutput(text);
}

DebugSink setDebugSink(DebugSink sink) {
    std::lock_guard lock(sinkMutex());
    DebugSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

DebugChannelMute::DebugChannelMute() { ++tMutes; }

DebugChannelMute::~DebugChannelMute() { --tMutes; }

#pragma once

#include <functional>
#include <string_view>

// The one debug channel of the viewer: OutputDebugStringW on Windows, the
// standard error stream elsewhere. Texts are UTF-8 and carry their own line
// feeds; conventionally they begin with a bracketed step name, such as
// "[getChunk]\n...".
void debugChannel(std::string_view text);

// The platform output itself, whatever sink is set: for a sink that only
// wraps it (the headless decoder clears its progress line first).
void writeDebugOutput(std::string_view text);

// Replaces the platform output, for tests that capture what the channel
// receives; an empty function restores it. Returns the previous capture.
using DebugSink = std::function<void(std::string_view)>;
DebugSink setDebugSink(DebugSink sink);

// Silences the debug channel on this thread while it lives: a message that is
// decoded again for display has written its debug lines when it was first
// decoded.
class DebugChannelMute {
public:
    DebugChannelMute();
    ~DebugChannelMute();
    DebugChannelMute(const DebugChannelMute&) = delete;
    DebugChannelMute& operator=(const DebugChannelMute&) = delete;
};

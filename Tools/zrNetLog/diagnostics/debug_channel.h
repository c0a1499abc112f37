#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// The one debug channel of the viewer: OutputDebugStringW on Windows, the
// standard error stream elsewhere. Texts are UTF-8 and carry their own line
// feeds; conventionally they begin with a bracketed step name, such as
// "[getChunk]\n...".
void debugChannel(std::string_view text);

// The same for a text that the cap of a message (MessageDebugLines) must not
// hold back: the error that ends the message. The count of the lines held
// back so far is written before it.
void debugChannelUncapped(std::string_view text);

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

// At most this many debug lines of one message pass; a hostile message of a
// few bytes could otherwise write hundreds of thousands.
inline constexpr uint64_t kMessageDebugLineLimit = 100;

// Caps the debug lines of the message being decoded on this thread while it
// lives: after kMessageDebugLineLimit texts the rest are counted instead of
// written. finish() then writes one line with their count, if any. The error
// that ends a message or its object passes the cap (debugChannelUncapped).
class MessageDebugLines {
public:
    MessageDebugLines();
    // Ends the cap; writes nothing.
    ~MessageDebugLines();
    MessageDebugLines(const MessageDebugLines&) = delete;
    MessageDebugLines& operator=(const MessageDebugLines&) = delete;

    // Ends the cap and writes "[addNodes]\n<n> more debug lines of this
    // message suppressed\n" when n texts were held back.
    void finish();
};

#pragma once

#include <stdexcept>
#include <string>

// Ends the decoding of one message. The text is shown as a red line under the
// message's top node (a trailing line feed dropped); the top node turns bold
// and red. Whoever can go on with the next message catches it: the Game
// decoder for its propagated buffers, otherwise the drain, which then clears
// that queue.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read needed bytes from an empty source that can get no more (a substream,
// the end of a log, a capture that has ended).
class NoMoreBytes : public DecodeError {
public:
    NoMoreBytes() : DecodeError("Message incomplete: no more data") {}
};

#pragma once

#include "protocol/display_nodes.h"

#include "protocol/decode_error.h"

#include <cstdint>

// What one message may cost, whatever its bytes claim. A field length is
// already refused above 64 MiB, but a message may hold many such fields, nest
// them and turn a few bytes into millions of nodes; these limits bound the
// message as a whole, so that a hostile or broken capture can neither hang
// the viewer nor exhaust its memory with one message.
inline constexpr uint64_t kMessageSubstreamLimitBytes = 64ull * 1024 * 1024;   // all substreams together
// The fuzz targets build with a smaller node limit: at the full one, every
// input that reaches it costs seconds under the sanitizers, and the runs would
// spend their time building nodes instead of trying inputs.
#ifndef ZR_MESSAGE_NODE_LIMIT
#define ZR_MESSAGE_NODE_LIMIT 1000000
#endif
inline constexpr uint64_t kMessageNodeLimit = ZR_MESSAGE_NODE_LIMIT;           // its top node included

// Ends the decoding of a message that has passed one of its limits. The text
// names the limit and says by how much it was passed. Whoever catches it moves
// the reader to the message's end where that is known, so that the following
// messages decode in step.
class MessageOverBudget : public DecodeError {
public:
    using DecodeError::DecodeError;
};
// How the texts of MessageOverBudget begin, one per limit.
inline constexpr const char* kSubstreamLimitText = "Substream limit exceeded:";
inline constexpr const char* kNodeLimitText = "Display node limit exceeded:";

// The budget of the message being decoded on this thread; addTopNode starts a
// new one for every message.
void startMessageBudget();

// Charges the bytes of a substream about to be built (inflated or copied),
// before anything is allocated for it. Throws MessageOverBudget when the
// message's substreams together would pass kMessageSubstreamLimitBytes; the
// charge is then not made.
void chargeSubstreamBytes(uint64_t bytes);

// Charges one display node about to be made. Throws MessageOverBudget when it
// would be node kMessageNodeLimit + 1 of the message.
void chargeDisplayNode();

// What the current message has used so far.
uint64_t messageSubstreamBytes();
uint64_t messageNodeCount();

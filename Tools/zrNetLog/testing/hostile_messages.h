#pragma once

// Game messages that cost far more than their few bytes, as a hostile or
// broken client could send them: for the tests of the message budget, the
// fuzzers' seeds and the benchmarks.

#include <cstdint>
#include <vector>

// A propagated buffer of game messages nested `levels` deep, each level's
// object in a compressed stream record that declares fullLength bytes (the
// object, then zeros). The innermost object is the null creatable.
std::vector<uint8_t> nestedGameMessagesPayload(int levels, uint32_t fullLength);

// A propagated SDL state whose blob's compressed record declares blobBytes:
// a tiny record that inflates to that many bytes, nearly all zeros.
std::vector<uint8_t> inflatingSdlStatePayload(uint32_t blobBytes);

// A propagated game message carrying, compressed, a relevance-regions message
// whose first bit vector has `words` words with every bit set: one node per bit.
std::vector<uint8_t> denseRelevanceRegionsPayload(uint32_t words);

// A propagated game message carrying, compressed, a notify message that
// announces `events` events and leaves them to the zeros of its inflation:
// each an unsupported event of type 0, three nodes and a debug line apiece.
std::vector<uint8_t> notifyEventFloodPayload(uint32_t events);

// A propagated game message carrying, compressed, a message whose header
// announces `receivers` receivers and leaves them to the zeros of its
// inflation: a null receiver of one byte and one node apiece.
std::vector<uint8_t> nullReceiverFloodPayload(uint32_t receivers);

// An Auth2Cli_VaultNodeFindReply listing `count` node ids: one node per id.
std::vector<uint8_t> longNodeListPayload(uint32_t count);

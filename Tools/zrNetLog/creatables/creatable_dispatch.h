#pragma once

#include "protocol/display_nodes.h"

// The creatable dispatcher: reads a creatable's class id and hands the rest to
// the decoder of that class, recursively for objects nested in objects.

#include "protocol/chunk_queue.h"
#include "protocol/decode_error.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

inline constexpr uint16_t kNullClassId = 0x8000;
// Deeper nesting ends the message with "Creatable nesting too deep".
inline constexpr int kMaxCreatableNesting = 64;

// Reads the fields of one class (the class id already read) and shows them
// under the node.
using ClassDecoder = void (*)(DisplayNode* node, ChunkQueue& queue);

struct CreatableDecoder {
    uint16_t classId;
    const char* heading;   // when set, a node with this text receives the fields
    ClassDecoder decode;
};

// Every class that has a decoder, in ascending order of class id.
std::span<const CreatableDecoder> creatableDecoders();

// An object of a class without a decoder and of unknown size was read straight
// from a message queue. It has been shown (red path, debug line); its end is
// unknown, and emptying the queue would discard the following messages, so
// the decoding of the message ends here and the caller skips the rest of the
// message's buffer.
class UnskippableCreatable : public DecodeError {
public:
    using DecodeError::DecodeError;
};

// Reads one creatable (class id and fields) from the queue and shows its
// fields under the node. size is the byte count of the whole creatable,
// class id included, or 0 when unknown; only an object without a decoder uses
// it, to skip itself. Returns the text naming the object: its class name, or
// "(NULL)" for the null creatable.
// Throws DecodeError for nesting deeper than kMaxCreatableNesting and
// UnskippableCreatable as described above; reads throw as the queue does.
QString decodeCreatable(DisplayNode* node, ChunkQueue& queue, uint64_t size);

// A nested creatable with a title: a child node under the parent receives the
// object's fields and, once the object has been read, the text that title
// makes from the object's name. If the object's decoding ends in an error, the
// node is titled with the class name before the error goes on. Returns the node.
using CreatableTitle = std::function<QString(const QString& objectName)>;
DisplayNode* decodeNestedCreatable(DisplayNode* parent, ChunkQueue& queue, uint64_t size,
                                       const CreatableTitle& title);
// The same for a label such as "Task: %1" and an object of unknown size.
DisplayNode* decodeNestedCreatable(DisplayNode* parent, ChunkQueue& queue, const char* label);

// Field kinds: a nested creatable titled with the field's text ("Task: %1"),
// always present, or after a uint8 presence byte that is not 0.
void fieldCreatable(ChunkQueue& queue, DisplayNode* parent, const char* label);
void fieldOptionalCreatable(ChunkQueue& queue, DisplayNode* parent, const char* label);

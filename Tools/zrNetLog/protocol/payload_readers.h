#pragma once

#include "protocol/chunk_queue.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>

// Readers of the wire field types. All integers are little-endian. Each reads
// exactly its type's bytes from the queue (waiting or throwing NoMoreBytes as
// the queue does) and returns the value, or for the text types its display text.

uint8_t readUInt8(ChunkQueue& queue);
int8_t readInt8(ChunkQueue& queue);
bool readBool(ChunkQueue& queue);
uint16_t readUInt16(ChunkQueue& queue);
int16_t readInt16(ChunkQueue& queue);
uint32_t readUInt32(ChunkQueue& queue);
int32_t readInt32(ChunkQueue& queue);
uint64_t readUInt64(ChunkQueue& queue);
float readFloat(ChunkQueue& queue);
double readDouble(ChunkQueue& queue);

// The largest field that is read or skipped. A larger declared size raises
// DecodeError "Field too large (<size> bytes)" before anything is taken: a
// garbled size must neither reserve gigabytes nor swallow the records that
// follow on a live stream.
inline constexpr uint64_t kLargestFieldBytes = 64ull * 1024 * 1024;

// Throws that DecodeError when a field's declared byteCount is larger than
// kLargestFieldBytes; fields that are skipped check their size with it too.
void checkFieldSize(uint64_t byteCount);
std::string fieldTooLargeText(uint64_t byteCount);

// uint16 unit count, then that many UTF-16LE units.
QString readNetString(ChunkQueue& queue);
// Length word (an extra word follows when its top four bits are clear), N bytes
// of UTF-8, inverted when the first byte has its top bit set.
QString readSafeString(ChunkQueue& queue);
// As the safe string with UTF-16LE units and a terminator unit.
QString readWideSafeString(ChunkQueue& queue);
QString readUuid(ChunkQueue& queue);
QString readDigest20(ChunkQueue& queue);
QString readResultCode(ChunkQueue& queue);

// Display texts.
QString boolText(bool value);                       // "True" / "False"
QString realText(double value);                     // six significant digits, 'g'
QString uuidText(const uint8_t (&bytes)[16]);      // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
QString hexText(uint64_t value, int minimumDigits); // lower case, zero-filled
QString resultCodeName(uint32_t code);
// The code whose text resultCodeName gives ("kNetSuccess" is 0, "(INVALID
// RESULT CODE - 200)" is 200); nothing for any other text.
std::optional<uint32_t> resultCodeOfName(QStringView text);
// "%1.%2": whole seconds zero-filled to 5 digits, milliseconds to 3.
QString timeText(uint32_t timeStamp);

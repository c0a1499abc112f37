#include "creatables/stream_record.h"

#include "protocol/decode_error.h"
#include "protocol/display_nodes.h"
#include "protocol/message_budget.h"
#include "protocol/payload_readers.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

void checkLength(uint32_t length) {
    if (length > kLargestStreamRecordBytes)
        throw DecodeError(fillText("Field too large (%1 bytes)", QString::number(length)).toStdString());
}

}  // namespace

Substream readStreamRecord(ChunkQueue& queue) {
    const uint32_t fullLength = readUInt32(queue);
    const uint8_t compression = readUInt8(queue);
    const uint32_t storedLength = readUInt32(queue);
    checkLength(fullLength);
    checkLength(storedLength);
    const bool inflates = compression == kStreamCompressed && fullLength >= 2 && storedLength >= 2;
    chargeSubstreamBytes(inflates ? fullLength : storedLength);
    std::vector<uint8_t> stored(storedLength);
    queue.read(stored.data(), stored.size());
    if (!inflates) return Substream(std::move(stored));

    std::vector<uint8_t> content(fullLength, 0);
    std::copy_n(stored.begin(), 2, content.begin());
    // A failed inflation is not reported: the object is decoded from what it
    // filled, the rest left zero.
    uLongf inflatedBytes = fullLength - 2;
    uncompress(content.data() + 2, &inflatedBytes, stored.data() + 2, storedLength - 2);
    return Substream(std::move(content));
}

#include "capture/record_loop.h"

#include "diagnostics/debug_channel.h"
#include "capture/log_file.h"

#include <string>

CaptureEnd runRecordLoop(const ReadExactly& read, CaptureLogs& logs, const std::function<void(LogRecord)>& deliver) {
    for (;;) {
        uint8_t headerBytes[NetLogHeader::kSize];
        switch (read(headerBytes, sizeof headerBytes)) {
        case ReadResult::Complete: break;
        case ReadResult::Ended: return CaptureEnd::ClientClosed;
        case ReadResult::Failed: return CaptureEnd::ReadFailed;
        }
        const NetLogHeader header = NetLogHeader::parse(headerBytes);

        if (header.payloadBytes > kLargestPayloadBytes) {
            debugChannel("[queueMessage]\nPayload too large (" + std::to_string(header.payloadBytes) + " bytes)\n");
            return CaptureEnd::PayloadTooLarge;
        }
        LogRecord record;
        record.payload.resize(std::size_t(header.payloadBytes));
        // A stream that ends after a header has ended inside its record.
        if (!record.payload.empty() && read(record.payload.data(), record.payload.size()) != ReadResult::Complete)
            return CaptureEnd::ReadFailed;

        const std::optional<int> protocolIndex = protocolIndexOf(header.protocol);
        if (!protocolIndex) {
            debugChannel("[queueMessage]\nUnsupported protocol " + std::to_string(int32_t(header.protocol)) + "\n");
            continue;
        }
        record.protocolIndex = *protocolIndex;
        record.direction = header.direction != 0 ? 1 : 0;
        record.timeStamp = header.timeStamp;
        if (std::FILE* log = logs.files[record.protocolIndex]) {
            const std::lock_guard lock(logs.lock);
            writeLogEntry(log, record.direction, record.timeStamp, record.payload);
        }
        deliver(std::move(record));
    }
}

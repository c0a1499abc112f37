#include "window/log_load.h"

#include "window/traffic_model.h"

#include <algorithm>
#include <exception>

LogLoad::LogLoad(QString path, std::FILE* file, int protocolIndex, TrafficModel& model,
                 std::function<void()> newEntries)
    : path_(std::move(path)), file_(file), reader_(file) {
    if (std::fseek(file_, 0, SEEK_END) == 0) fileBytes_ = std::max(1L, std::ftell(file_));
    std::rewind(file_);
    for (int direction = 0; direction < 2; ++direction) {
        struct CloseOnError {
            std::FILE* file;
            ~CloseOnError() {
                if (std::uncaught_exceptions() > 0) std::fclose(file);
            }
        } closeOnError{file_};
        stores_[direction] = std::make_shared<RecordStore>();
        const StoreInfo info{stores_[direction], protocolIndex, direction};
        storeIds_[direction] = model.addStore(info);
        decoders_[direction] = std::make_unique<StoreDecoder>(info, storeIds_[direction],
                                                              StoreDecoder::AfterClear::StopDecoding,
                                                              model.topLines(), newEntries);
    }
}

LogLoad::~LogLoad() {
    cancel();
    if (readerThread_.joinable()) readerThread_.join();
    for (auto& decoder : decoders_) decoder.reset();
    std::fclose(file_);
}

void LogLoad::start() {
    readerThread_ = std::thread([this] { read(); });
    for (auto& decoder : decoders_) decoder->start();
}

void LogLoad::cancel() {
    cancelled_ = true;
    for (auto& decoder : decoders_) decoder->stop();
}

bool LogLoad::isFinished() const {
    return readerDone_.load() && decoders_[0]->isFinished() && decoders_[1]->isFinished();
}

void LogLoad::read() {
    std::vector<uint8_t> payload;
    uint32_t timeStamp = 0;
    int direction = 0;
    uint64_t records = 0;
    while (!cancelled_.load() && reader_.next(payload, timeStamp, direction)) {
        if (payload.size() > RecordStore::kLargestPayloadBytes) {
            tooLargeRecordBytes_ = payload.size();
            break;
        }
        stores_[direction == 0 ? 0 : 1]->append(payload, timeStamp);
        if (++records % 1024 == 0) readBytes_ = long(reader_.offset());
    }
    readBytes_ = fileBytes_;
    for (auto& store : stores_) store->seal();
    readerDone_ = true;
}

double LogLoad::readProgress() const { return std::min(1.0, double(readBytes_.load()) / double(fileBytes_)); }

double LogLoad::decodeProgress() const {
    const uint64_t total = stores_[0]->payloadBytes() + stores_[1]->payloadBytes();
    if (total == 0) return 1.0;
    return std::min(1.0, double(decoders_[0]->decodedBytes() + decoders_[1]->decodedBytes()) / double(total));
}

void LogLoad::showDecoded(TrafficModel& model) {
    if (!firstDirectionShown_) {
        // Finished is read before the last entries are taken, so none is left behind.
        const bool firstFinished = decoders_[0]->isFinished();
        model.append(decoders_[0]->takeDecoded());
        // After a cancel, the second direction is shown only if the first was whole.
        if (!firstFinished || !decoders_[0]->isComplete()) return;
        firstDirectionShown_ = true;
    }
    model.append(decoders_[1]->takeDecoded());
}

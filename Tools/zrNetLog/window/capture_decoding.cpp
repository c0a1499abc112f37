#include "window/capture_decoding.h"

#include "diagnostics/debug_channel.h"
#include "window/traffic_model.h"

#include <stdexcept>
#include <string>

struct CaptureDecoding::Run {
    static constexpr int kQueues = kProtocolCount * kDirectionCount;
    std::shared_ptr<RecordStore> stores[kQueues];
    uint32_t storeIds[kQueues] = {};
    std::unique_ptr<StoreDecoder> decoders[kQueues];

    bool isFinished() const {
        for (const auto& decoder : decoders)
            if (!decoder->isFinished()) return false;
        return true;
    }
};

CaptureDecoding::CaptureDecoding(TrafficModel& model, std::function<void()> newEntries)
    : model_(model), newEntries_(std::move(newEntries)) {}

CaptureDecoding::~CaptureDecoding() {
    std::lock_guard lock(mutex_);
    for (auto& run : runs_)
        for (auto& decoder : run->decoders) decoder->stop();
    runs_.clear();
}

void CaptureDecoding::captureStarted() {
    auto run = std::make_unique<Run>();
    for (int queue = 0; queue < Run::kQueues; ++queue) {
        run->stores[queue] = std::make_shared<RecordStore>();
        const StoreInfo info{run->stores[queue], queue / kDirectionCount, queue % kDirectionCount};
        try {
            run->storeIds[queue] = model_.addStore(info);
        } catch (const std::length_error& error) {
            // The capture runs on (its log files are written); the window shows none of it.
            debugChannel(std::string("[captureStarted]\n") + error.what() + "\n");
            return;
        }
        run->decoders[queue] = std::make_unique<StoreDecoder>(
            info, run->storeIds[queue], StoreDecoder::AfterClear::SkipWhatIsQueued, model_.topLines(), newEntries_);
        run->decoders[queue]->start();
    }
    std::lock_guard lock(mutex_);
    current_ = run.get();
    runs_.push_back(std::move(run));
}

void CaptureDecoding::push(LogRecord record) {
    if (current_ == nullptr) return;
    current_->stores[queueIndexOf(record.protocolIndex, record.direction)]->append(record.payload, record.timeStamp);
}

void CaptureDecoding::captureEnded() {
    if (current_ == nullptr) return;
    for (auto& store : current_->stores) store->seal();
    std::lock_guard lock(mutex_);
    current_ = nullptr;
}

void CaptureDecoding::showDecoded(TrafficModel& model) {
    std::lock_guard lock(mutex_);
    for (auto run = runs_.begin(); run != runs_.end();) {
        // Finished is read before the last entries are taken, so none is left behind.
        const bool finished = run->get() != current_ && (*run)->isFinished();
        for (auto& decoder : (*run)->decoders) model.append(decoder->takeDecoded());
        run = finished ? runs_.erase(run) : run + 1;
    }
}

std::vector<std::pair<uint32_t, RecordPosition>> CaptureDecoding::storesInUse() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<uint32_t, RecordPosition>> stores;
    for (const auto& run : runs_)
        for (int queue = 0; queue < Run::kQueues; ++queue)
            stores.emplace_back(run->storeIds[queue], run->decoders[queue]->firstRecordInUse());
    return stores;
}

bool CaptureDecoding::isDecoding() const {
    std::lock_guard lock(mutex_);
    for (const auto& run : runs_)
        if (!run->isFinished()) return true;
    return false;
}

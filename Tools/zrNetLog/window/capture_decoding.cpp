#include "window/capture_decoding.h"

#include "diagnostics/debug_channel.h"
#include "window/traffic_model.h"

#include <stdexcept>
#include <string>

struct CaptureDecoding::Run : CaptureSink::Capture {
    static constexpr int kQueues = kProtocolCount * kDirectionCount;
    std::shared_ptr<RecordStore> stores[kQueues];
    uint32_t storeIds[kQueues] = {};
    // None when the model could take no more stores: the capture then shows nothing.
    std::unique_ptr<StoreDecoder> decoders[kQueues];
    // Set under the sink's lock once the client has ended.
    bool ended = false;

    void push(LogRecord record) override {
        if (decoders[0] == nullptr) return;
        stores[queueIndexOf(record.protocolIndex, record.direction)]->append(record.payload, record.timeStamp);
    }
    bool isFinished() const {
        for (const auto& decoder : decoders)
            if (decoder != nullptr && !decoder->isFinished()) return false;
        return true;
    }
};

CaptureDecoding::CaptureDecoding(TrafficModel& model, std::function<void()> newEntries)
    : model_(model), newEntries_(std::move(newEntries)) {}

CaptureDecoding::~CaptureDecoding() {
    std::lock_guard lock(mutex_);
    for (auto& run : runs_)
        for (auto& decoder : run->decoders)
            if (decoder != nullptr) decoder->stop();
    runs_.clear();
}

CaptureSink::Capture* CaptureDecoding::captureStarted() {
    auto run = std::make_unique<Run>();
    try {
        for (int queue = 0; queue < Run::kQueues; ++queue) {
            run->stores[queue] = std::make_shared<RecordStore>();
            const StoreInfo info{run->stores[queue], queue / kDirectionCount, queue % kDirectionCount};
            run->storeIds[queue] = model_.addStore(info);
        }
    } catch (const std::length_error& error) {
        // The capture runs on (its log files are written); the window shows none of it.
        debugChannel(std::string("[captureStarted]\n") + error.what() + "\n");
        for (auto& store : run->stores) store.reset();
    }
    if (run->stores[0] != nullptr) {
        // Each protocol's two directions are this client's requests and replies.
        std::shared_ptr<PairingScope> pairings[kProtocolCount];
        for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
            pairings[protocolIndex] = std::make_shared<PairingScope>();
            model_.addPairing(pairings[protocolIndex], run->storeIds[queueIndexOf(protocolIndex, 0)],
                              run->storeIds[queueIndexOf(protocolIndex, 1)]);
        }
        for (int queue = 0; queue < Run::kQueues; ++queue) {
            const StoreInfo info{run->stores[queue], queue / kDirectionCount, queue % kDirectionCount};
            run->decoders[queue] = std::make_unique<StoreDecoder>(
                info, run->storeIds[queue], StoreDecoder::AfterClear::SkipWhatIsQueued, model_.topLines(),
                newEntries_, pairings[info.protocolIndex]);
            run->decoders[queue]->start();
        }
    }
    Run* started = run.get();
    std::lock_guard lock(mutex_);
    runs_.push_back(std::move(run));
    return started;
}

void CaptureDecoding::captureEnded(Capture* capture) {
    auto* run = static_cast<Run*>(capture);
    for (auto& store : run->stores)
        if (store != nullptr) store->seal();
    std::lock_guard lock(mutex_);
    run->ended = true;
}

void CaptureDecoding::showDecoded(TrafficModel& model) {
    std::lock_guard lock(mutex_);
    for (auto run = runs_.begin(); run != runs_.end();) {
        // Finished is read before the last entries are taken, so none is left behind.
        const bool finished = (*run)->ended && (*run)->isFinished();
        for (auto& decoder : (*run)->decoders)
            if (decoder != nullptr) model.append(decoder->takeDecoded());
        run = finished ? runs_.erase(run) : run + 1;
    }
}

std::vector<std::pair<uint32_t, RecordPosition>> CaptureDecoding::storesInUse() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<uint32_t, RecordPosition>> stores;
    for (const auto& run : runs_)
        for (int queue = 0; queue < Run::kQueues; ++queue)
            if (run->decoders[queue] != nullptr)
                stores.emplace_back(run->storeIds[queue], run->decoders[queue]->firstRecordInUse());
    return stores;
}

bool CaptureDecoding::isDecoding() const {
    std::lock_guard lock(mutex_);
    for (const auto& run : runs_)
        if (!run->isFinished()) return true;
    return false;
}

#include "window/log_load.h"

#include "window/traffic_model.h"

#include <algorithm>
#include <exception>

namespace {

constexpr uint64_t kEntriesShownAtOnce = 200000;

}  // namespace

// One file: its reading and the stores it fills, one per direction.
struct LogLoad::File {
    File(Input input) : path(std::move(input.path)), file(input.file), protocolIndex(input.protocolIndex),
                        reader(input.file) {}
    ~File() { std::fclose(file); }

    QString path;
    std::FILE* file;
    int protocolIndex;
    long fileBytes = 1;
    std::atomic<long> readBytes{0};
    LogFileReader reader;
    uint64_t tooLargeRecordBytes = 0;
    std::shared_ptr<RecordStore> stores[2];
    std::atomic<bool> done{false};
    std::thread thread;
};

// One direction of one file: its decoder, and the entries it has decoded
// that wait for their place in the load's order.
struct LogLoad::Stream {
    std::shared_ptr<RecordStore> store;
    uint32_t storeId = 0;
    std::unique_ptr<StoreDecoder> decoder;
    std::deque<MessageEntry> pending;
    bool finished = false;   // the decoder has finished and everything it decoded is pending or shown
};

LogLoad::LogLoad(std::vector<Input> inputs, Order order, TrafficModel& model, std::function<void()> newEntries)
    : order_(order) {
    // The files are the load's from here on, whatever happens below.
    for (Input& input : inputs) files_.push_back(std::make_unique<File>(std::move(input)));
    for (auto& file : files_) {
        if (std::fseek(file->file, 0, SEEK_END) == 0) file->fileBytes = std::max(1L, std::ftell(file->file));
        std::rewind(file->file);
        // The file's two directions are one capture's requests and replies.
        const auto pairing = std::make_shared<PairingScope>();
        uint32_t storeIds[2] = {};
        for (int direction = 0; direction < 2; ++direction) {
            auto stream = std::make_unique<Stream>();
            stream->store = file->stores[direction] = std::make_shared<RecordStore>();
            const StoreInfo info{stream->store, file->protocolIndex, direction};
            stream->storeId = storeIds[direction] = model.addStore(info);
            stream->decoder = std::make_unique<StoreDecoder>(info, stream->storeId,
                                                             StoreDecoder::AfterClear::StopDecoding,
                                                             model.topLines(), newEntries, pairing);
            streams_.push_back(std::move(stream));
        }
        model.addPairing(pairing, storeIds[0], storeIds[1]);
    }
    if (order_ == Order::ByTime) merge_.emplace(streams_.size());
}

LogLoad::~LogLoad() {
    cancel();
    for (auto& file : files_)
        if (file->thread.joinable()) file->thread.join();
    streams_.clear();
}

void LogLoad::start() {
    for (auto& file : files_) file->thread = std::thread([this, &file = *file] { read(file); });
    for (auto& stream : streams_) stream->decoder->start();
}

void LogLoad::cancel() {
    cancelled_ = true;
    for (auto& stream : streams_) stream->decoder->stop();
}

bool LogLoad::isFinished() const {
    for (const auto& file : files_)
        if (!file->done.load()) return false;
    for (const auto& stream : streams_) {
        if (!stream->decoder->isFinished()) return false;
        // A timeline shows its entries a piece at a time: all of them first.
        if (order_ == Order::ByTime && (!stream->finished || !stream->pending.empty())) return false;
    }
    return true;
}

const QString& LogLoad::path(std::size_t file) const { return files_[file]->path; }

const LogFileReader& LogLoad::reader(std::size_t file) const { return files_[file]->reader; }

uint64_t LogLoad::tooLargeRecordBytes(std::size_t file) const { return files_[file]->tooLargeRecordBytes; }

bool LogLoad::isReading() const {
    for (const auto& file : files_)
        if (!file->done.load()) return true;
    return false;
}

void LogLoad::read(File& file) {
    std::vector<uint8_t> payload;
    uint32_t timeStamp = 0;
    int direction = 0;
    uint64_t records = 0;
    while (!cancelled_.load() && file.reader.next(payload, timeStamp, direction)) {
        if (payload.size() > RecordStore::kLargestPayloadBytes) {
            file.tooLargeRecordBytes = payload.size();
            break;
        }
        file.stores[direction == 0 ? 0 : 1]->append(payload, timeStamp);
        if (++records % 1024 == 0) file.readBytes = long(file.reader.offset());
    }
    file.readBytes = file.fileBytes;
    for (auto& store : file.stores) store->seal();
    file.done = true;
}

double LogLoad::readProgress() const {
    double read = 0;
    double total = 0;
    for (const auto& file : files_) {
        read += double(file->readBytes.load());
        total += double(file->fileBytes);
    }
    return std::min(1.0, read / total);
}

double LogLoad::decodeProgress() const {
    uint64_t total = 0;
    uint64_t decoded = 0;
    for (const auto& stream : streams_) {
        total += stream->store->payloadBytes();
        decoded += stream->decoder->decodedBytes();
    }
    return total == 0 ? 1.0 : std::min(1.0, double(decoded) / double(total));
}

std::vector<std::pair<uint32_t, RecordPosition>> LogLoad::storesInUse() const {
    std::vector<std::pair<uint32_t, RecordPosition>> inUse;
    for (const auto& stream : streams_)
        inUse.emplace_back(stream->storeId, stream->pending.empty() ? stream->decoder->firstRecordInUse()
                                                                    : stream->pending.front().front());
    return inUse;
}

void LogLoad::takeDecoded(Stream& stream) {
    if (stream.finished) return;
    // Finished is read before the last entries are taken, so none is left behind.
    const bool finished = stream.decoder->isFinished();
    const SegmentedList<MessageEntry> decoded = stream.decoder->takeDecoded();
    for (uint64_t i = 0; i < decoded.size(); ++i) stream.pending.push_back(decoded[i]);
    stream.finished = finished;
}

void LogLoad::showDecoded(TrafficModel& model) {
    if (order_ == Order::ByDirection)
        showByDirection(model);
    else
        showByTime(model);
}

void LogLoad::showByDirection(TrafficModel& model) {
    while (streamsShown_ < streams_.size()) {
        Stream& stream = *streams_[streamsShown_];
        // Finished is read before the last entries are taken, so none is left behind.
        const bool finished = stream.decoder->isFinished();
        model.append(stream.decoder->takeDecoded());
        // After a cancel, a stream is shown only if the one before it was whole.
        if (!finished || !stream.decoder->isComplete()) return;
        stream.finished = true;
        ++streamsShown_;
    }
}

// The streams' entries in the order of the timeline. A stream that has
// decoded nothing new holds the others back until it does or finishes; after
// a cancel, what every stream decoded is merged as if it had ended there.
void LogLoad::showByTime(TrafficModel& model) {
    for (auto& stream : streams_) takeDecoded(*stream);
    const auto offerNext = [this](std::size_t index) {
        Stream& stream = *streams_[index];
        if (!stream.pending.empty())
            merge_->offer(index, stream.store->timeStampAt(stream.pending.front().front()));
        else if (stream.finished)
            merge_->end(index);
    };
    for (std::size_t index = 0; index < streams_.size(); ++index)
        if (merge_->isWaitingFor(index)) offerNext(index);
    SegmentedList<MessageEntry> shown;
    // A stream that lagged may let a great many entries through at once: they
    // go to the model in pieces, one a turn of the event loop, which stays
    // responsive meanwhile.
    while (shown.size() < kEntriesShownAtOnce) {
        const std::optional<std::size_t> index = merge_->next();
        if (!index) break;
        Stream& stream = *streams_[*index];
        shown.push_back(stream.pending.front());
        stream.pending.pop_front();
        offerNext(*index);
    }
    model.append(shown);
}

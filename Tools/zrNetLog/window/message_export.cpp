/*
 * Exports the shown messages in batches: run() posts batches to the model's pool, waits for them
 * in index order and writes their trees, so the output keeps the window's order whichever batch is
 * decoded first. Decoded batches pass through the map in Shared, guarded by its mutex and
 * announced by batchDone. The writer thread alone touches the file.
 */
#include "window/message_export.h"

#include "window/displayed_messages.h"
#include "window/traffic_model.h"

#include <QSaveFile>

#include <algorithm>

namespace {

constexpr uint64_t kMessagesPerBatch = 256;
// Batches decoded ahead of the writer, per thread of the pool: the memory of
// an export is bounded by them, not by what it writes.
constexpr int kBatchesAheadPerThread = 2;

}  // namespace

// Rounds up, so 600 messages make (600 + 255) / 256 = 3 batches. The count is taken once here,
// which fixes where the export ends.
MessageExport::MessageExport(DisplayedMessages& shown, QString path, TreeFormat format)
    : shown_(shown), path_(std::move(path)), format_(format), messages_(shown.messageCount()),
      batches_((messages_ + kMessagesPerBatch - 1) / kMessagesPerBatch) {}

// The thread runs on this object's members, so it must be joined before they go.
MessageExport::~MessageExport() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

void MessageExport::start() { thread_ = std::thread([this] { run(); }); }

void MessageExport::cancel() {
    shared_->cancelled = true;
    shared_->batchDone.notify_all();
}

double MessageExport::progress() const {
    return messages_ == 0 ? 1.0 : std::min(1.0, double(written_.load()) / double(messages_));
}

QString MessageExport::errorText() const {
    std::lock_guard lock(errorMutex_);
    return errorText_;
}

// Runs on the export's thread: the entries are copied here, so that the
// pool's tasks read nothing of the window's lists.
void MessageExport::postBatch(uint64_t index) {
    const uint64_t first = index * kMessagesPerBatch;
    // The last batch may be short: of 600 messages, batch 2 covers 512 to 599.
    const uint64_t end = std::min(messages_, first + kMessagesPerBatch);
    std::vector<std::pair<MessageEntry, uint64_t>> entries;   // with the model's index
    entries.reserve(std::size_t(end - first));
    for (uint64_t message = first; message < end; ++message)
        entries.emplace_back(shown_.entry(message), shown_.modelIndexOf(message));
    TrafficModel& model = shown_.model();
    model.pool().post(
        [shared = shared_, index, entries = std::move(entries), &model] {
            std::vector<std::unique_ptr<DisplayTree>> trees;
            trees.reserve(entries.size());
            for (const auto& [entry, message] : entries) {
                // Returning here leaves the batch out of the map; the writer does not need it, as
                // its wait also ends on cancellation.
                if (shared->cancelled.load()) return;
                trees.push_back(model.decodeAgain(entry, message));
            }
            std::lock_guard lock(shared->mutex);
            shared->decoded.emplace(index, std::move(trees));
            shared->batchDone.notify_all();
        },
        DecodePool::Priority::Background);
}

void MessageExport::run() {
    Shared& shared = *shared_;
    QSaveFile file(path_);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) error = file.errorString();
    if (error.isEmpty()) {
        TreeStreamWriter writer(file, format_);
        // With 4 pool threads, at most 8 batches (2048 messages) are posted but not yet written.
        const uint64_t ahead = uint64_t(kBatchesAheadPerThread * shown_.model().pool().threadCount());
        uint64_t posted = 0;
        for (uint64_t next = 0; next < batches_ && !shared.cancelled.load() && !writer.failed(); ++next) {
            while (posted < batches_ && posted < next + ahead) postBatch(posted++);
            std::vector<std::unique_ptr<DisplayTree>> trees;
            {
                std::unique_lock lock(shared.mutex);
                shared.batchDone.wait(lock, [&] { return shared.cancelled.load() || shared.decoded.count(next) > 0; });
                if (shared.cancelled.load()) break;
                // The trees are moved out under the lock and written after its release, so tasks
                // can store their batches during slow file output.
                trees = std::move(shared.decoded[next]);
                shared.decoded.erase(next);
            }
            for (const auto& tree : trees) {
                if (tree->firstTop() != nullptr) writer.writeTopNode(*tree->firstTop());
                if (writer.failed()) break;
                // A message without a top node writes nothing but still counts as progress.
                ++written_;
            }
        }
        if (!shared.cancelled.load()) writer.finish();
        if (writer.failed()) error = writer.errorText();
    }
    // QSaveFile writes to a temporary file that replaces the target only on commit.
    if (shared.cancelled.load() || !error.isEmpty())
        file.cancelWriting();
    else if (!file.commit())
        error = file.errorString();
    {
        std::lock_guard lock(errorMutex_);
        errorText_ = shared.cancelled.load() ? QString() : error;
    }
    // Set last, so that whoever sees isFinished() finds the error text already in place.
    finished_ = true;
}

#include "capture/pipe_thread.h"

#include "capture/capture_files.h"
#include "capture/capture_pipe.h"

#include <chrono>
#include <thread>

struct PipeThread::Reader {
    // Guards the connection, which the reader closes when its client has
    // ended while stop() may interrupt it.
    std::mutex lock;
    std::unique_ptr<CaptureConnection> connection;
    std::atomic<bool> ended{false};
    std::thread thread;
};

PipeThread::PipeThread(QObject* parent, CaptureSink& sink)
    : QThread(parent), pipe_(std::make_unique<CapturePipe>()), sink_(sink) {
    if (!pipe_->isValid()) reportCaptureError("Error creating pipe", pipe_->lastErrorText());
}

PipeThread::~PipeThread() {
    stop();
    pipe_.reset();
    for (std::FILE*& file : logs_.files) {
        if (file != nullptr) std::fclose(file);
        file = nullptr;
    }
}

void PipeThread::openLogFiles() {
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        std::FILE*& file = logs_.files[protocolIndex];
        if (file != nullptr) std::fclose(file);
        file = openPrivateLogFile(logFileNameOf(protocolIndex));
    }
}

void PipeThread::stop() {
    // Interrupts are repeated: one made just before a thread blocks could
    // otherwise be missed.
    while (isRunning()) {
        pipe_->interrupt();
        wait(50);
    }
    for (auto& reader : readers_) {
        while (!reader->ended.load()) {
            {
                const std::lock_guard lock(reader->lock);
                if (reader->connection) reader->connection->interrupt();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reader->thread.join();
    }
    readers_.clear();
}

// Every client that connects is read, however many are read already: one left
// waiting would block in its first write that the pipe cannot buffer.
void PipeThread::run() {
    if (!pipe_->isValid()) return;
    for (;;) {
        std::unique_ptr<CaptureConnection> connection = pipe_->waitForClient();
        if (pipe_->isInterrupted()) return;
        if (connection == nullptr) {
            // The next launch listens again.
            reportCaptureError("Error waiting for client", pipe_->lastErrorText());
            return;
        }
        startReader(std::move(connection));
        if (!pipe_->isValid()) {
            reportCaptureError("Error creating pipe", pipe_->lastErrorText());
            return;
        }
    }
}

void PipeThread::startReader(std::unique_ptr<CaptureConnection> connection) {
    joinEndedReaders();
    auto reader = std::make_unique<Reader>();
    reader->connection = std::move(connection);
    Reader& started = *reader;
    readers_.push_back(std::move(reader));
    ++clientsReading_;
    started.thread = std::thread([this, &started] { readClient(started); });
}

void PipeThread::readClient(Reader& reader) {
    CaptureConnection& connection = *reader.connection;
    CaptureSink::Capture* capture = sink_.captureStarted();
    const CaptureEnd end = runRecordLoop(
        [&connection](void* buffer, std::size_t bytes) { return connection.read(buffer, bytes); }, logs_,
        [this, capture](LogRecord record) {
            capture->push(std::move(record));
            signalWindow();
        });
    if (end == CaptureEnd::ReadFailed && !connection.isInterrupted())
        reportCaptureError("Error reading pipe", connection.lastErrorText());
    sink_.captureEnded(capture);
    {
        // A client that is still writing (after a payload too large) is let
        // go rather than left blocked.
        const std::lock_guard lock(reader.lock);
        reader.connection.reset();
    }
    --clientsReading_;
    reader.ended = true;
    emit moreLogItemsAreAvailable();
}

void PipeThread::joinEndedReaders() {
    for (auto reader = readers_.begin(); reader != readers_.end();) {
        if (!(*reader)->ended.load()) {
            ++reader;
            continue;
        }
        (*reader)->thread.join();
        reader = readers_.erase(reader);
    }
}

void PipeThread::signalWindow() {
    if (!signalPending_.exchange(true)) emit moreLogItemsAreAvailable();
}

#include "capture/pipe_thread.h"

#include "capture/capture_files.h"
#include "capture/capture_pipe.h"
#include "capture/record_loop.h"

PipeThread::PipeThread(QObject* parent, CaptureSink& sink)
    : QThread(parent), pipe_(std::make_unique<CapturePipe>()), sink_(sink) {
    if (!pipe_->isValid()) reportCaptureError("Error creating pipe", pipe_->lastErrorText());
}

PipeThread::~PipeThread() {
    stop();
    pipe_.reset();
    for (std::FILE*& file : logFiles_) {
        if (file != nullptr) std::fclose(file);
        file = nullptr;
    }
}

void PipeThread::openLogFiles() {
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        if (logFiles_[protocolIndex] != nullptr) std::fclose(logFiles_[protocolIndex]);
        logFiles_[protocolIndex] = openPrivateLogFile(logFileNameOf(protocolIndex));
    }
}

void PipeThread::stop() {
    // The interrupt is repeated: a call made just before the thread blocks
    // could otherwise be missed.
    while (isRunning()) {
        pipe_->interrupt();
        wait(50);
    }
}

void PipeThread::run() {
    if (!pipe_->isValid()) return;
    sink_.captureStarted();
    if (!pipe_->waitForClient() && !pipe_->isInterrupted()) reportCaptureError("Error waiting for client", pipe_->lastErrorText());
    const CaptureEnd end = runRecordLoop(
        [this](void* buffer, std::size_t bytes) { return pipe_->read(buffer, bytes); }, logFiles_,
        [this](LogRecord record) {
            sink_.push(std::move(record));
            signalWindow();
        });
    if (end == CaptureEnd::ReadFailed && !pipe_->isInterrupted()) reportCaptureError("Error reading pipe", pipe_->lastErrorText());
    // The next launch captures a new client.
    pipe_->disconnectClient();
    sink_.captureEnded();
    emit moreLogItemsAreAvailable();
}

void PipeThread::signalWindow() {
    if (!signalPending_.exchange(true)) emit moreLogItemsAreAvailable();
}

#pragma once

#include "capture/capture_sink.h"
#include "capture/net_log_header.h"

#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

class CapturePipe;
class CaptureSink;

// The capture thread: waits for the game client on the capture pipe, then
// reads its records, writes each to its protocol's log file, hands it to the
// window's sink and signals the window, until the client closes its end. It
// decodes nothing.
class PipeThread : public QThread {
    Q_OBJECT

public:
    // Creates the capture pipe; a pipe that cannot be created is reported as
    // "Error creating pipe" and the thread then ends at once when started.
    PipeThread(QObject* parent, CaptureSink& sink);
    // Closes the pipe and the three log files; stop() first.
    ~PipeThread() override;

    // Opens "GateKeeper.log", "Auth.log" and "Game.log" in the current
    // directory, truncated, readable and writable by their owner only.
    void openLogFiles();

    // Ends a blocked wait or read and waits for the thread to finish.
    void stop();

    // The window calls this as it takes the signal. Until then one signal is
    // on its way for the records handed over since, and no more are sent: in a
    // flood a signal per record would pile up millions of events.
    void signalTaken() { signalPending_.store(false); }

signals:
    // A record was handed to the sink; also once when the capture ends.
    void moreLogItemsAreAvailable();

protected:
    void run() override;

private:
    void signalWindow();

    std::unique_ptr<CapturePipe> pipe_;
    std::FILE* logFiles_[kProtocolCount] = {};
    CaptureSink& sink_;
    std::atomic<bool> signalPending_{false};
};

#pragma once

#include "capture/net_log_header.h"

#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

class CapturePipe;
class MessageQueues;

// The capture thread: waits for the game client on the capture pipe, then
// reads its records, writes each to its protocol's log file, queues it for the
// window and signals the window, until the client closes its end. It only
// pushes into the queues; all decoding happens on the GUI thread.
class PipeThread : public QThread {
    Q_OBJECT

public:
    // Creates the capture pipe; a pipe that cannot be created is reported as
    // "Error creating pipe" and the thread then ends at once when started.
    PipeThread(QObject* parent, MessageQueues& queues);
    // Closes the pipe and the three log files; stop() first.
    ~PipeThread() override;

    // Opens "GateKeeper.log", "Auth.log" and "Game.log" in the current
    // directory, truncated, readable and writable by their owner only.
    void openLogFiles();

    // Ends a blocked wait or read and waits for the thread to finish.
    void stop();

    // The window calls this as it starts to drain. Until then one signal is on
    // its way for the records queued since the last drain, and no more are
    // sent: in a flood a signal per record would pile up millions of events.
    void signalTaken() { signalPending_.store(false); }

signals:
    // A record was queued; also once when the capture ends, so that a decoder
    // still waiting for bytes ends its message and what is queued is shown.
    void moreLogItemsAreAvailable();

protected:
    void run() override;

private:
    void signalWindow();

    std::unique_ptr<CapturePipe> pipe_;
    std::FILE* logFiles_[kProtocolCount] = {};
    MessageQueues& queues_;
    std::atomic<bool> signalPending_{false};
};

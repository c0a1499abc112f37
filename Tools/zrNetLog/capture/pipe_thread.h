#pragma once

#include "capture/capture_sink.h"
#include "capture/net_log_header.h"
#include "capture/record_loop.h"

#include <QThread>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

class CaptureConnection;
class CapturePipe;

// The capture thread: from the first launch until it is stopped, takes every
// game client that connects to the capture pipe and has it read by a reader
// thread of its own, so that a client started while another one runs is read
// too. A reader writes each record of its client to its protocol's log file
// (the clients share them), hands it to the window's sink and signals the
// window, until the client closes its end. Nothing here decodes.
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

    // Ends a blocked wait and every client's reading, and waits for the
    // threads to finish.
    void stop();

    // How many clients are being read now.
    int clientsReading() const { return clientsReading_.load(); }

    // The window calls this as it takes the signal. Until then one signal is
    // on its way for the records handed over since, and no more are sent: in a
    // flood a signal per record would pile up millions of events.
    void signalTaken() { signalPending_.store(false); }

signals:
    // A record was handed to the sink; also once when a client's capture ends.
    void moreLogItemsAreAvailable();

protected:
    void run() override;

private:
    struct Reader;
    void startReader(std::unique_ptr<CaptureConnection> connection);
    void readClient(Reader& reader);
    void joinEndedReaders();
    void signalWindow();

    std::unique_ptr<CapturePipe> pipe_;
    CaptureLogs logs_;
    CaptureSink& sink_;
    std::atomic<bool> signalPending_{false};
    std::atomic<int> clientsReading_{0};
    // Touched by the capture thread while it runs, and by stop() after.
    std::list<std::unique_ptr<Reader>> readers_;
};

#pragma once

#include "capture/capture_sink.h"
#include "window/store_decoding.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TrafficModel;

// What the capture reads, decoded for the window: each capture (one client's
// records) keeps its records in six stores of its own, one per protocol and
// direction, each decoded on a thread of its own as records arrive, so that a
// message waiting for the rest of its bytes holds back no other queue, and the
// records of clients read at the same time never mix. When a capture ends,
// its stores are sealed: every decoder goes on to the end of its records, and a
// message still waiting ends as incomplete.
class CaptureDecoding : public CaptureSink {
public:
    // newEntries runs on the decoders' threads when the window has something
    // to collect.
    CaptureDecoding(TrafficModel& model, std::function<void()> newEntries);
    // Stops the decoders and waits for their threads.
    ~CaptureDecoding() override;

    // CaptureSink (the clients' reader threads):
    Capture* captureStarted() override;
    void captureEnded(Capture* capture) override;

    // Appends to the model what the decoders have decoded, protocol by
    // protocol, client-to-server before server-to-client; GUI thread. A
    // capture decoded to its end and shown is let go (its stores stay with
    // the model while it shows their messages).
    void showDecoded(TrafficModel& model);
    // The stores still being decoded, each with where its decoder reads.
    std::vector<std::pair<uint32_t, RecordPosition>> storesInUse() const;
    // Whether a capture's decoders still run.
    bool isDecoding() const;

private:
    struct Run;

    TrafficModel& model_;
    std::function<void()> newEntries_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Run>> runs_;
};

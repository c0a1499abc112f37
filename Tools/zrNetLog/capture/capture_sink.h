#pragma once

#include "capture/net_log_header.h"

// Where the capture puts the records it reads. Several clients may be read at
// once, each on a thread of its own; each client's records form a capture of
// their own.
class CaptureSink {
public:
    // Where one client's records go; called on that client's reader thread.
    class Capture {
    public:
        virtual ~Capture() = default;
        virtual void push(LogRecord record) = 0;
    };

    virtual ~CaptureSink() = default;

    // A client has connected: its records go to the capture returned, which
    // the sink owns and keeps until captureEnded.
    virtual Capture* captureStarted() = 0;
    // The client has ended: no record of it follows.
    virtual void captureEnded(Capture* capture) = 0;
};

#pragma once

#include "capture/net_log_header.h"

// Where the capture thread puts the records it reads; called on that thread.
class CaptureSink {
public:
    virtual ~CaptureSink() = default;

    // A capture starts: the records that follow come from a new client.
    virtual void captureStarted() = 0;
    virtual void push(LogRecord record) = 0;
    // The capture has ended: no record follows until the next start.
    virtual void captureEnded() = 0;
};

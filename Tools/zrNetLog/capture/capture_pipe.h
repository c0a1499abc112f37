#pragma once

#include "capture/record_loop.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// One client connected to the capture pipe, read by the viewer.
class CaptureConnection {
public:
    // Closes the viewer's end of this client's connection.
    ~CaptureConnection();
    CaptureConnection(const CaptureConnection&) = delete;
    CaptureConnection& operator=(const CaptureConnection&) = delete;

    // Blocks until exactly byteCount bytes have arrived. Ended when the client
    // closed its end before the first of them (its orderly end, between two
    // records); Failed on an error, an interrupt, or an end part-way.
    ReadResult read(void* buffer, std::size_t byteCount);
    // Callable from another thread: makes a blocked read, and every later
    // one, fail promptly.
    void interrupt();
    bool isInterrupted() const;

    // The system's text for the error of the last read that did not complete.
    std::string lastErrorText() const;

private:
    friend class CapturePipe;
    struct Impl;
    explicit CaptureConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The server end of the capture pipe, over which game clients send one record
// (header and payload) for every message of their traffic. On Windows it is
// the named pipe "\\.\pipe\Dravik_NetLog", of which each client gets an
// instance of its own; elsewhere a Unix-domain stream socket at
// capturePipeLocation(), accessible to its owner only. Any number of clients
// may be connected at once.
class CapturePipe {
public:
    // Creates the pipe; isValid() tells whether that worked.
    CapturePipe();
    ~CapturePipe();
    CapturePipe(const CapturePipe&) = delete;
    CapturePipe& operator=(const CapturePipe&) = delete;

    // False when the pipe could not be created, or (Windows) when the
    // instance for the next client could not.
    bool isValid() const;

    // Blocks until a client has connected and hands over its connection; the
    // pipe then listens for the next one. nullptr on failure.
    std::unique_ptr<CaptureConnection> waitForClient();
    // Callable from another thread: makes a blocked waitForClient, and every
    // later one, return promptly.
    void interrupt();
    bool isInterrupted() const;

    // The system's text for the error of the last call that failed.
    std::string lastErrorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where the capture pipe lives: "\\.\pipe\Dravik_NetLog" on Windows; on Linux
// $XDG_RUNTIME_DIR/Dravik_NetLog when that variable names a directory, else
// /tmp/Dravik_NetLog-<uid>.
std::string capturePipeLocation();

// The client end, as the game client (or a stand-in for it) opens it.
class CaptureClient {
public:
    // Connects to the capture pipe; nullptr with the system's error text when
    // no viewer is listening.
    static std::unique_ptr<CaptureClient> connect(std::string& errorText);
    // For stand-in clients started by the viewer: the viewer listens before it
    // starts them, but give it five seconds. nullptr after a message on
    // standard error that starts with programName.
    static std::unique_ptr<CaptureClient> connectPatiently(const char* programName);
    ~CaptureClient();

    bool write(const void* bytes, std::size_t byteCount);
    // One record as the game client writes it: the 24-byte header, then the payload.
    bool writeRecord(int protocolIndex, int direction, uint32_t timeStamp, std::span<const uint8_t> payload);

private:
    struct Impl;
    explicit CaptureClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Writes "[<message>]\n<system text>\n" to the debug channel.
void reportCaptureError(const std::string& message, const std::string& systemText);

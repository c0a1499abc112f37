#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The server end of the capture pipe, over which the game client sends one
// record (header and payload) for every message of its traffic. On Windows it
// is the named pipe "\\.\pipe\Dravik_NetLog"; elsewhere a Unix-domain stream
// socket at capturePipeLocation(), accessible to its owner only.
class CapturePipe {
public:
    // Creates the pipe; isValid() tells whether that worked.
    CapturePipe();
    ~CapturePipe();
    CapturePipe(const CapturePipe&) = delete;
    CapturePipe& operator=(const CapturePipe&) = delete;

    bool isValid() const;

    // Blocks until a client has connected; false on failure.
    bool waitForClient();
    // Blocks until exactly byteCount bytes have arrived; false on failure,
    // including the client closing its end.
    bool read(void* buffer, std::size_t byteCount);
    // Lets go of the current client, so that the next waitForClient takes a
    // new one.
    void disconnectClient();
    // Callable from another thread: makes a blocked waitForClient or read, and
    // every later one, return false promptly.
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

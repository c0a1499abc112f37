#include "capture/capture_pipe.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\Dravik_NetLog";

std::string toUtf8(const wchar_t* text, int units) {
    if (units <= 0) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, units, result.data(), bytes, nullptr, nullptr);
    return result;
}

// The system message table's text for an error, default language, at most
// 1024 wide characters, without the full stop and line end that the system's
// messages end with: it reads as strerror's texts do in the lines it goes into.
std::string systemErrorText(DWORD error) {
    wchar_t buffer[1024];
    DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                 buffer, 1024, nullptr);
    while (units > 0 && (buffer[units - 1] == L'\r' || buffer[units - 1] == L'\n')) --units;
    if (units > 0 && buffer[units - 1] == L'.') --units;
    return toUtf8(buffer, int(units));
}

// A call that blocks in the system on one thread and that another thread
// can end: interrupt() cancels the blocked call, and every later one fails at
// once.
class Interruptible {
public:
    template <typename Call>
    auto run(Call call) {
        blockedThread_.store(GetCurrentThreadId());
        const auto result = call();
        blockedThread_.store(0);
        return result;
    }

    void interrupt() {
        interrupted_.store(true);
        const DWORD threadId = blockedThread_.load();
        if (threadId == 0) return;
        if (HANDLE thread = OpenThread(THREAD_TERMINATE, FALSE, threadId)) {
            CancelSynchronousIo(thread);
            CloseHandle(thread);
        }
    }
    bool isInterrupted() const { return interrupted_.load(); }

private:
    std::atomic<bool> interrupted_{false};
    std::atomic<DWORD> blockedThread_{0};
};

// An instance of the capture pipe, waiting for a client of its own.
HANDLE createPipeInstance() {
    // Remote clients are refused: the pipe carries local clients' traffic.
    return CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
}

// The errors with which a read finds that the client has closed its end.
bool isClientGone(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA;
}

}  // namespace

std::string capturePipeLocation() { return toUtf8(kPipeName, int(wcslen(kPipeName))); }

struct CaptureConnection::Impl {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    Interruptible wake;
    DWORD lastError = 0;

    ReadResult fail(DWORD error) {
        lastError = error;
        return ReadResult::Failed;
    }
};

CaptureConnection::CaptureConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CaptureConnection::~CaptureConnection() { CloseHandle(impl_->pipe); }

ReadResult CaptureConnection::read(void* buffer, std::size_t byteCount) {
    auto* bytes = static_cast<char*>(buffer);
    bool anyArrived = false;
    while (byteCount > 0) {
        if (impl_->wake.isInterrupted()) return impl_->fail(ERROR_OPERATION_ABORTED);
        const DWORD wanted = byteCount > 0x40000000 ? 0x40000000 : DWORD(byteCount);
        DWORD got = 0;
        DWORD error = 0;
        const BOOL ok = impl_->wake.run([&] {
            const BOOL done = ReadFile(impl_->pipe, bytes, wanted, &got, nullptr);
            if (!done) error = GetLastError();
            return done;
        });
        if (impl_->wake.isInterrupted()) return impl_->fail(ERROR_OPERATION_ABORTED);
        // A broken pipe is reported only after every byte written was read:
        // here the client has ended, in order between two reads.
        if ((ok && got == 0) || (!ok && isClientGone(error))) {
            impl_->lastError = ok ? DWORD(ERROR_BROKEN_PIPE) : error;
            return anyArrived ? ReadResult::Failed : ReadResult::Ended;
        }
        if (!ok) return impl_->fail(error);
        anyArrived = true;
        bytes += got;
        byteCount -= got;
    }
    return ReadResult::Complete;
}

void CaptureConnection::interrupt() { impl_->wake.interrupt(); }

bool CaptureConnection::isInterrupted() const { return impl_->wake.isInterrupted(); }

std::string CaptureConnection::lastErrorText() const { return systemErrorText(impl_->lastError); }

struct CapturePipe::Impl {
    // The instance that waits for the next client.
    HANDLE pipe = INVALID_HANDLE_VALUE;
    Interruptible wake;
    DWORD lastError = 0;
};

CapturePipe::CapturePipe() : impl_(std::make_unique<Impl>()) {
    impl_->pipe = createPipeInstance();
    if (impl_->pipe == INVALID_HANDLE_VALUE) impl_->lastError = GetLastError();
}

CapturePipe::~CapturePipe() {
    if (impl_->pipe != INVALID_HANDLE_VALUE) CloseHandle(impl_->pipe);
}

bool CapturePipe::isValid() const { return impl_->pipe != INVALID_HANDLE_VALUE; }

std::unique_ptr<CaptureConnection> CapturePipe::waitForClient() {
    if (impl_->pipe == INVALID_HANDLE_VALUE) return nullptr;
    if (impl_->wake.isInterrupted()) {
        impl_->lastError = ERROR_OPERATION_ABORTED;
        return nullptr;
    }
    DWORD error = 0;
    const BOOL connected = impl_->wake.run([&] {
        const BOOL done = ConnectNamedPipe(impl_->pipe, nullptr);
        if (!done) error = GetLastError();
        return done;
    });
    if (impl_->wake.isInterrupted()) {
        impl_->lastError = ERROR_OPERATION_ABORTED;
        return nullptr;
    }
    // A client that connected before the call (and may even have closed its
    // end since, leaving its records to read) is a client too.
    if (!connected && error != ERROR_PIPE_CONNECTED && error != ERROR_NO_DATA) {
        impl_->lastError = error;
        return nullptr;
    }
    auto connection = std::make_unique<CaptureConnection::Impl>();
    connection->pipe = impl_->pipe;
    impl_->pipe = createPipeInstance();
    if (impl_->pipe == INVALID_HANDLE_VALUE) impl_->lastError = GetLastError();
    return std::unique_ptr<CaptureConnection>(new CaptureConnection(std::move(connection)));
}

void CapturePipe::interrupt() { impl_->wake.interrupt(); }

bool CapturePipe::isInterrupted() const { return impl_->wake.isInterrupted(); }

std::string CapturePipe::lastErrorText() const { return systemErrorText(impl_->lastError); }

struct CaptureClient::Impl {
    HANDLE pipe = INVALID_HANDLE_VALUE;
};

CaptureClient::CaptureClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CaptureClient::~CaptureClient() {
    if (impl_->pipe != INVALID_HANDLE_VALUE) CloseHandle(impl_->pipe);
}

std::unique_ptr<CaptureClient> CaptureClient::connect(std::string& errorText) {
    auto impl = std::make_unique<Impl>();
    for (int attempt = 0; attempt < 2; ++attempt) {
        impl->pipe = CreateFileW(kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (impl->pipe != INVALID_HANDLE_VALUE) return std::unique_ptr<CaptureClient>(new CaptureClient(std::move(impl)));
        if (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(kPipeName, 2000)) break;
    }
    errorText = systemErrorText(GetLastError());
    return nullptr;
}

bool CaptureClient::write(const void* bytes, std::size_t byteCount) {
    const auto* data = static_cast<const char*>(bytes);
    while (byteCount > 0) {
        const DWORD wanted = byteCount > 0x40000000 ? 0x40000000 : DWORD(byteCount);
        DWORD written = 0;
        if (!WriteFile(impl_->pipe, data, wanted, &written, nullptr) || written == 0) return false;
        data += written;
        byteCount -= written;
    }
    return true;
}

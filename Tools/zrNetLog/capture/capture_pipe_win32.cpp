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
// 1024 wide characters.
std::string systemErrorText(DWORD error) {
    wchar_t buffer[1024];
    const DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                       buffer, 1024, nullptr);
    return toUtf8(buffer, int(units));
}

}  // namespace

std::string capturePipeLocation() { return toUtf8(kPipeName, int(wcslen(kPipeName))); }

struct CapturePipe::Impl {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    std::atomic<bool> interrupted{false};
    std::atomic<DWORD> blockedThread{0};
    DWORD lastError = 0;

    bool fail(DWORD error) {
        lastError = error;
        return false;
    }
};

CapturePipe::CapturePipe() : impl_(std::make_unique<Impl>()) {
    // Remote clients are refused: the pipe carries one local client's traffic.
    impl_->pipe = CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                   PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    if (impl_->pipe == INVALID_HANDLE_VALUE) impl_->lastError = GetLastError();
}

CapturePipe::~CapturePipe() {
    if (impl_->pipe != INVALID_HANDLE_VALUE) CloseHandle(impl_->pipe);
}

bool CapturePipe::isValid() const { return impl_->pipe != INVALID_HANDLE_VALUE; }

bool CapturePipe::waitForClient() {
    if (impl_->interrupted.load()) return impl_->fail(ERROR_OPERATION_ABORTED);
    impl_->blockedThread.store(GetCurrentThreadId());
    const BOOL connected = ConnectNamedPipe(impl_->pipe, nullptr);
    const DWORD error = connected ? 0 : GetLastError();
    impl_->blockedThread.store(0);
    if (impl_->interrupted.load()) return impl_->fail(ERROR_OPERATION_ABORTED);
    // A client that connected between the creation and this call is the
    // client we wait for.
    if (!connected && error != ERROR_PIPE_CONNECTED) return impl_->fail(error);
    return true;
}

bool CapturePipe::read(void* buffer, std::size_t byteCount) {
    auto* bytes = static_cast<char*>(buffer);
    while (byteCount > 0) {
        if (impl_->interrupted.load()) return impl_->fail(ERROR_OPERATION_ABORTED);
        const DWORD wanted = byteCount > 0x40000000 ? 0x40000000 : DWORD(byteCount);
        DWORD got = 0;
        impl_->blockedThread.store(GetCurrentThreadId());
        const BOOL ok = ReadFile(impl_->pipe, bytes, wanted, &got, nullptr);
        const DWORD error = ok ? 0 : GetLastError();
        impl_->blockedThread.store(0);
        if (!ok) return impl_->fail(error);
        if (got == 0) return impl_->fail(ERROR_BROKEN_PIPE);
        bytes += got;
        byteCount -= got;
    }
    return true;
}

void CapturePipe::disconnectClient() {
    if (impl_->pipe != INVALID_HANDLE_VALUE) DisconnectNamedPipe(impl_->pipe);
}

void CapturePipe::interrupt() {
    impl_->interrupted.store(true);
    const DWORD threadId = impl_->blockedThread.load();
    if (threadId == 0) return;
    if (HANDLE thread = OpenThread(THREAD_TERMINATE, FALSE, threadId)) {
        CancelSynchronousIo(thread);
        CloseHandle(thread);
    }
}

bool CapturePipe::isInterrupted() const { return impl_->interrupted.load(); }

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

#include "capture/capture_pipe.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool isDirectory(const char* path) {
    struct stat info {};
    return path != nullptr && *path != '\0' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

sockaddr_un socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A blocked accept or read wakes up when its descriptor or the wake pipe
// becomes readable; interrupt() writes to the wake pipe.
enum class Wait { Ready, Interrupted, Failed };

class Interruptible {
public:
    Interruptible() {
        if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    }
    ~Interruptible() {
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }
    Interruptible(const Interruptible&) = delete;
    Interruptible& operator=(const Interruptible&) = delete;

    bool isReady() const { return wake_[0] >= 0; }

    Wait waitReadable(int fd) const {
        if (interrupted_.load()) return Wait::Interrupted;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return Wait::Failed;
            if (fds[1].revents != 0) return Wait::Interrupted;
            return Wait::Ready;
        }
    }

    void interrupt() {
        interrupted_.store(true);
        if (wake_[1] >= 0) {
            const char wakeUp = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake_[1], &wakeUp, 1);
        }
    }
    bool isInterrupted() const { return interrupted_.load(); }

private:
    int wake_[2] = {-1, -1};
    std::atomic<bool> interrupted_{false};
};

}  // namespace

std::string capturePipeLocation() {
    const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
    if (isDirectory(runtimeDirectory)) return std::string(runtimeDirectory) + "/Dravik_NetLog";
    return "/tmp/Dravik_NetLog-" + std::to_string(::getuid());
}

struct CaptureConnection::Impl {
    int fd = -1;
    Interruptible wake;
    int lastError = 0;

    ReadResult fail(int error) {
        lastError = error;
        return ReadResult::Failed;
    }
};

CaptureConnection::CaptureConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CaptureConnection::~CaptureConnection() { ::close(impl_->fd); }

ReadResult CaptureConnection::read(void* buffer, std::size_t byteCount) {
    auto* bytes = static_cast<char*>(buffer);
    bool anyArrived = false;
    while (byteCount > 0) {
        switch (impl_->wake.waitReadable(impl_->fd)) {
        case Wait::Interrupted: return impl_->fail(EINTR);
        case Wait::Failed: return impl_->fail(errno);
        case Wait::Ready: break;
        }
        const ssize_t got = ::recv(impl_->fd, bytes, byteCount, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return impl_->fail(errno);
        if (got == 0) {
            // The client closed its end: in order between two reads, as a
            // broken pipe within one.
            impl_->lastError = EPIPE;
            return anyArrived ? ReadResult::Failed : ReadResult::Ended;
        }
        anyArrived = true;
        bytes += got;
        byteCount -= std::size_t(got);
    }
    return ReadResult::Complete;
}

void CaptureConnection::interrupt() { impl_->wake.interrupt(); }

bool CaptureConnection::isInterrupted() const { return impl_->wake.isInterrupted(); }

std::string CaptureConnection::lastErrorText() const { return std::strerror(impl_->lastError); }

struct CapturePipe::Impl {
    std::string path;
    int listener = -1;
    Interruptible wake;
    int lastError = 0;

    bool fail(int error) {
        lastError = error;
        return false;
    }
    bool create();
    // The client must run as the same user: the socket's mode already keeps
    // others out, this holds even where the mode is not honoured.
    bool peerIsSameUser(int fd) const {
        ucred credentials{};
        socklen_t length = sizeof credentials;
        return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
    }
};

bool CapturePipe::Impl::create() {
    if (!wake.isReady()) return fail(errno);
    path = capturePipeLocation();
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return fail(ENAMETOOLONG);

    // A socket left behind by an earlier viewer is replaced; anything else
    // at that path is not ours to delete.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::getuid()) return fail(EEXIST);
        if (::unlink(path.c_str()) != 0) return fail(errno);
    }

    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return fail(errno);
    const sockaddr_un address = socketAddress(path);
    const mode_t previousMask = ::umask(0177);
    const int bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(previousMask);
    if (bound != 0) return fail(bindError);
    if (::chmod(path.c_str(), 0600) != 0) return fail(errno);
    if (::listen(listener, SOMAXCONN) != 0) return fail(errno);
    return true;
}

CapturePipe::CapturePipe() : impl_(std::make_unique<Impl>()) {
    if (!impl_->create() && impl_->listener >= 0) {
        ::close(impl_->listener);
        impl_->listener = -1;
    }
}

CapturePipe::~CapturePipe() {
    if (impl_->listener >= 0) {
        ::close(impl_->listener);
        ::unlink(impl_->path.c_str());
    }
}

bool CapturePipe::isValid() const { return impl_->listener >= 0; }

std::unique_ptr<CaptureConnection> CapturePipe::waitForClient() {
    for (;;) {
        switch (impl_->wake.waitReadable(impl_->listener)) {
        case Wait::Interrupted: impl_->fail(EINTR); return nullptr;
        case Wait::Failed: impl_->fail(errno); return nullptr;
        case Wait::Ready: break;
        }
        const int client = ::accept4(impl_->listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            impl_->fail(errno);
            return nullptr;
        }
        if (!impl_->peerIsSameUser(client)) {
            ::close(client);
            continue;
        }
        auto connection = std::make_unique<CaptureConnection::Impl>();
        if (!connection->wake.isReady()) {
            impl_->fail(errno);
            ::close(client);
            return nullptr;
        }
        connection->fd = client;
        return std::unique_ptr<CaptureConnection>(new CaptureConnection(std::move(connection)));
    }
}

void CapturePipe::interrupt() { impl_->wake.interrupt(); }

bool CapturePipe::isInterrupted() const { return impl_->wake.isInterrupted(); }

std::string CapturePipe::lastErrorText() const { return std::strerror(impl_->lastError); }

struct CaptureClient::Impl {
    int fd = -1;
};

CaptureClient::CaptureClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CaptureClient::~CaptureClient() {
    if (impl_->fd >= 0) ::close(impl_->fd);
}

std::unique_ptr<CaptureClient> CaptureClient::connect(std::string& errorText) {
    auto impl = std::make_unique<Impl>();
    impl->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->fd < 0) {
        errorText = std::strerror(errno);
        return nullptr;
    }
    const sockaddr_un address = socketAddress(capturePipeLocation());
    if (::connect(impl->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        errorText = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<CaptureClient>(new CaptureClient(std::move(impl)));
}

bool CaptureClient::write(const void* bytes, std::size_t byteCount) {
    const auto* data = static_cast<const char*>(bytes);
    while (byteCount > 0) {
        const ssize_t sent = ::send(impl_->fd, data, byteCount, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        byteCount -= std::size_t(sent);
    }
    return true;
}

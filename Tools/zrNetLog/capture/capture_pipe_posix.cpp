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

Wait waitReadable(int fd, int wakeFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Wait::Failed;
        if (fds[1].revents != 0) return Wait::Interrupted;
        return Wait::Ready;
    }
}

}  // namespace

std::string capturePipeLocation() {
    const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
    if (isDirectory(runtimeDirectory)) return std::string(runtimeDirectory) + "/Dravik_NetLog";
    return "/tmp/Dravik_NetLog-" + std::to_string(::getuid());
}

struct CapturePipe::Impl {
    std::string path;
    int listener = -1;
    int connection = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> interrupted{false};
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
    if (::pipe2(wake, O_CLOEXEC) != 0) return fail(errno);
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
    if (::listen(listener, 4) != 0) return fail(errno);
    return true;
}

CapturePipe::CapturePipe() : impl_(std::make_unique<Impl>()) {
    if (!impl_->create() && impl_->listener >= 0) {
        ::close(impl_->listener);
        impl_->listener = -1;
    }
}

CapturePipe::~CapturePipe() {
    disconnectClient();
    if (impl_->listener >= 0) {
        ::close(impl_->listener);
        ::unlink(impl_->path.c_str());
    }
    for (int fd : impl_->wake)
        if (fd >= 0) ::close(fd);
}

bool CapturePipe::isValid() const { return impl_->listener >= 0; }

bool CapturePipe::waitForClient() {
    for (;;) {
        if (impl_->interrupted.load()) return impl_->fail(EINTR);
        switch (waitReadable(impl_->listener, impl_->wake[0])) {
        case Wait::Interrupted: return impl_->fail(EINTR);
        case Wait::Failed: return impl_->fail(errno);
        case Wait::Ready: break;
        }
        const int client = ::accept4(impl_->listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return impl_->fail(errno);
        }
        if (!impl_->peerIsSameUser(client)) {
            ::close(client);
            continue;
        }
        disconnectClient();
        impl_->connection = client;
        return true;
    }
}

bool CapturePipe::read(void* buffer, std::size_t byteCount) {
    auto* bytes = static_cast<char*>(buffer);
    while (byteCount > 0) {
        if (impl_->interrupted.load()) return impl_->fail(EINTR);
        if (impl_->connection < 0) return impl_->fail(ENOTCONN);
        switch (waitReadable(impl_->connection, impl_->wake[0])) {
        case Wait::Interrupted: return impl_->fail(EINTR);
        case Wait::Failed: return impl_->fail(errno);
        case Wait::Ready: break;
        }
        const ssize_t got = ::recv(impl_->connection, bytes, byteCount, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return impl_->fail(errno);
        // The client closed its end: the same failure as a broken pipe.
        if (got == 0) return impl_->fail(EPIPE);
        bytes += got;
        byteCount -= std::size_t(got);
    }
    return true;
}

void CapturePipe::disconnectClient() {
    if (impl_->connection >= 0) {
        ::close(impl_->connection);
        impl_->connection = -1;
    }
}

void CapturePipe::interrupt() {
    impl_->interrupted.store(true);
    if (impl_->wake[1] >= 0) {
        const char wakeUp = 1;
        [[maybe_unused]] const ssize_t written = ::write(impl_->wake[1], &wakeUp, 1);
    }
}

bool CapturePipe::isInterrupted() const { return impl_->interrupted.load(); }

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

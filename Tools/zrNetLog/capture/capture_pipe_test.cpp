// The capture pipe with real clients: a Unix-domain socket here, the named
// pipe in the Windows build (run under Wine).
#include "capture/capture_pipe.h"

#include "capture/capture_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

namespace fs = std::filesystem;

// On Linux each test gets its own runtime directory, so that the socket does
// not meet a viewer that runs on the machine.
class CapturePipeTest : public ::testing::Test {
protected:
    CapturePipeTest() {
        // Tests run in parallel processes: the name must differ between them.
        static int counter = 0;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        directory = fs::temp_directory_path() /
                    ("zr-capture-" + std::to_string(now) + "-" + std::to_string(++counter) + "-" +
                     std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
        fs::create_directories(directory);
#ifndef _WIN32
        setenv("XDG_RUNTIME_DIR", directory.string().c_str(), 1);
#endif
    }
    ~CapturePipeTest() override {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    fs::path directory;
};

std::unique_ptr<CaptureClient> connectClient() {
    std::string error;
    auto client = CaptureClient::connect(error);
    EXPECT_NE(client, nullptr) << error;
    return client;
}

TEST_F(CapturePipeTest, ReadsExactlyWhatTheClientWroteThenItsOrderlyEnd) {
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    std::thread client([] {
        auto connection = connectClient();
        const char first[] = "0123456789";
        connection->write(first, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connection->write("abc", 3);
    });
    std::unique_ptr<CaptureConnection> connection = pipe.waitForClient();
    ASSERT_NE(connection, nullptr) << pipe.lastErrorText();
    char bytes[13] = {};
    ASSERT_EQ(connection->read(bytes, 4), ReadResult::Complete);
    ASSERT_EQ(connection->read(bytes + 4, 9), ReadResult::Complete);   // spans both writes
    EXPECT_EQ(std::string(bytes, 13), "0123456789abc");
    client.join();
    char more;
    // The client has closed its end between two reads: its orderly end.
    EXPECT_EQ(connection->read(&more, 1), ReadResult::Ended);
}

TEST_F(CapturePipeTest, ClientEndingPartWayThroughAReadIsAFailure) {
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    // Read before the client is joined: a pipe without buffers lets a write
    // return only once it was read.
    std::thread client([] { connectClient()->write("abc", 3); });
    std::unique_ptr<CaptureConnection> connection = pipe.waitForClient();
    ASSERT_NE(connection, nullptr) << pipe.lastErrorText();
    char bytes[4];
    EXPECT_EQ(connection->read(bytes, 4), ReadResult::Failed);
    EXPECT_FALSE(connection->lastErrorText().empty());
    client.join();
}

// Every client that connects gets a connection of its own, also while others
// are connected; none waits for another to end.
TEST_F(CapturePipeTest, ClientsConnectedAtOnceAreReadEachOnItsOwn) {
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    std::atomic<bool> release{false};
    std::vector<std::thread> clients;
    std::vector<std::unique_ptr<CaptureConnection>> connections;
    for (char name : {'1', '2', '3'}) {
        clients.emplace_back([name, &release] {
            auto connection = connectClient();
            connection->write(&name, 1);
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        connections.push_back(pipe.waitForClient());
        ASSERT_NE(connections.back(), nullptr) << pipe.lastErrorText();
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
        char byte = 0;
        ASSERT_EQ(connections[i]->read(&byte, 1), ReadResult::Complete);
        EXPECT_EQ(byte, char('1' + i));
    }
    release = true;
    for (std::thread& client : clients) client.join();
    for (auto& connection : connections) {
        char byte;
        EXPECT_EQ(connection->read(&byte, 1), ReadResult::Ended);
    }
}

TEST_F(CapturePipeTest, InterruptEndsABlockedWaitAndEveryLaterCall) {
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    std::atomic<bool> waited{false};
    std::thread server([&] {
        EXPECT_EQ(pipe.waitForClient(), nullptr);
        waited = true;
    });
    while (!waited.load()) {
        pipe.interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.join();
    EXPECT_TRUE(pipe.isInterrupted());
    EXPECT_EQ(pipe.waitForClient(), nullptr);
}

TEST_F(CapturePipeTest, InterruptEndsABlockedReadAndEveryLaterOne) {
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    std::atomic<bool> stop{false};
    std::thread client([&] {
        auto connection = connectClient();
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    std::unique_ptr<CaptureConnection> connection = pipe.waitForClient();
    ASSERT_NE(connection, nullptr) << pipe.lastErrorText();
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        char byte;
        EXPECT_EQ(connection->read(&byte, 1), ReadResult::Failed);
        returned = true;
    });
    while (!returned.load()) {
        connection->interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reader.join();
    EXPECT_TRUE(connection->isInterrupted());
    char byte;
    EXPECT_EQ(connection->read(&byte, 1), ReadResult::Failed);
    stop = true;
    client.join();
}

TEST_F(CapturePipeTest, NoViewerMeansNoClient) {
    std::string error;
    EXPECT_EQ(CaptureClient::connect(error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(CapturePipeTest, LogFilesAreTruncated) {
    const std::string path = (directory / "Game.log").string();
    {
        std::FILE* old = std::fopen(path.c_str(), "wb");
        std::fputs("old contents", old);
        std::fclose(old);
    }
    std::FILE* file = openPrivateLogFile(path);
    ASSERT_NE(file, nullptr);
    std::fputs("[>>> 1]\n", file);
    std::fclose(file);
    EXPECT_EQ(fs::file_size(path), 8u);
}

#ifndef _WIN32
TEST_F(CapturePipeTest, SocketLivesInTheRuntimeDirectoryForItsOwnerOnly) {
    EXPECT_EQ(capturePipeLocation(), (directory / "Dravik_NetLog").string());
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    struct stat info {};
    ASSERT_EQ(::stat(capturePipeLocation().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CapturePipeTest, WithoutRuntimeDirectoryTheSocketIsPerUserInTmp) {
    setenv("XDG_RUNTIME_DIR", (directory / "missing").string().c_str(), 1);
    EXPECT_EQ(capturePipeLocation(), "/tmp/Dravik_NetLog-" + std::to_string(::getuid()));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(capturePipeLocation(), "/tmp/Dravik_NetLog-" + std::to_string(::getuid()));
}

TEST_F(CapturePipeTest, StaleSocketIsReplacedButOtherFilesAreKept) {
    // A viewer that crashed leaves its socket file behind.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, capturePipeLocation().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    {
        CapturePipe replacing;
        EXPECT_TRUE(replacing.isValid()) << replacing.lastErrorText();
    }
    std::FILE* stray = std::fopen(capturePipeLocation().c_str(), "wb");
    std::fclose(stray);
    CapturePipe refused;
    EXPECT_FALSE(refused.isValid());
    EXPECT_EQ(refused.lastErrorText(), std::strerror(EEXIST));
    EXPECT_TRUE(fs::is_regular_file(capturePipeLocation()));
}

TEST_F(CapturePipeTest, LogFilesAreForTheirOwnerOnly) {
    const std::string path = (directory / "Auth.log").string();
    std::FILE* wide = std::fopen(path.c_str(), "wb");
    std::fclose(wide);
    ::chmod(path.c_str(), 0666);
    std::FILE* file = openPrivateLogFile(path);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    struct stat info {};
    ::stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
#endif

}  // namespace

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

TEST_F(CapturePipeTest, ReadsExactlyWhatTheClientWrote) {
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    std::thread client([] {
        auto connection = connectClient();
        const char first[] = "0123456789";
        connection->write(first, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connection->write("abc", 3);
    });
    ASSERT_TRUE(pipe.waitForClient()) << pipe.lastErrorText();
    char bytes[13] = {};
    ASSERT_TRUE(pipe.read(bytes, 4));
    ASSERT_TRUE(pipe.read(bytes + 4, 9));   // spans both writes
    EXPECT_EQ(std::string(bytes, 13), "0123456789abc");
    client.join();
    char more;
    EXPECT_FALSE(pipe.read(&more, 1));   // the client has closed its end
    EXPECT_FALSE(pipe.lastErrorText().empty());
}

TEST_F(CapturePipeTest, NextClientIsTakenAfterADisconnect) {
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    for (char round : {'1', '2'}) {
        std::thread client([round] { connectClient()->write(&round, 1); });
        ASSERT_TRUE(pipe.waitForClient()) << pipe.lastErrorText();
        char byte = 0;
        ASSERT_TRUE(pipe.read(&byte, 1));
        EXPECT_EQ(byte, round);
        client.join();
        EXPECT_FALSE(pipe.read(&byte, 1));
        pipe.disconnectClient();
    }
}

TEST_F(CapturePipeTest, InterruptEndsABlockedWaitAndEveryLaterCall) {
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    std::atomic<bool> waited{false};
    std::thread server([&] {
        EXPECT_FALSE(pipe.waitForClient());
        waited = true;
    });
    while (!waited.load()) {
        pipe.interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.join();
    EXPECT_TRUE(pipe.isInterrupted());
    char byte;
    EXPECT_FALSE(pipe.read(&byte, 1));
}

TEST_F(CapturePipeTest, InterruptEndsABlockedRead) {
    CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    std::atomic<bool> stop{false};
    std::thread client([&] {
        auto connection = connectClient();
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ASSERT_TRUE(pipe.waitForClient());
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        char byte;
        EXPECT_FALSE(pipe.read(&byte, 1));
        returned = true;
    });
    while (!returned.load()) {
        pipe.interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reader.join();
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

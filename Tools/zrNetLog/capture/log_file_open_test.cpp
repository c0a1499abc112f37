// Opening a log file to read it never waits: what is not a regular file is
// refused before it is read. Natively and in the Windows build under Wine.
#include "capture/log_file_open.h"

#include "capture/capture_pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

class LogFileOpen : public ::testing::Test {
protected:
    LogFileOpen() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        directory = fs::temp_directory_path() / ("zr-open-" + std::to_string(now));
        fs::create_directories(directory);
#ifndef _WIN32
        setenv("XDG_RUNTIME_DIR", directory.string().c_str(), 1);
#endif
    }
    ~LogFileOpen() override {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    std::string path(const char* name) const { return (directory / name).string(); }

    fs::path directory;
};

TEST_F(LogFileOpen, ReadsARegularFile) {
    std::FILE* written = std::fopen(path("Auth.log").c_str(), "wb");
    std::fputs("[>>> 1]\n00\n", written);
    std::fclose(written);
    std::FILE* file = openLogFileForReading(path("Auth.log"));
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 11u);
    EXPECT_STREQ(text, "[>>> 1]\n00\n");
    std::fclose(file);
}

TEST_F(LogFileOpen, RefusesWhatIsNoRegularFileAndWhatIsMissing) {
    // The capture pipe stands for a named pipe on Windows; it is a socket here.
    const CapturePipe pipe;
    ASSERT_TRUE(pipe.isValid()) << pipe.lastErrorText();
    struct Case {
        std::string path;
        LogFileOpenError::Kind kind;
        std::optional<std::string> reason;   // none: the system's text
    };
    std::vector<Case> cases = {
        {directory.string(), LogFileOpenError::Kind::NotRegularFile, "Not a regular file (a directory)"},
        {path("missing.log"), LogFileOpenError::Kind::CannotOpen, std::nullopt},
#ifdef _WIN32
        {capturePipeLocation(), LogFileOpenError::Kind::NotRegularFile, "Not a regular file (a named pipe)"},
        {"NUL", LogFileOpenError::Kind::NotRegularFile, "Not a regular file (a device)"},
#else
        {capturePipeLocation(), LogFileOpenError::Kind::NotRegularFile, "Not a regular file (a socket)"},
        {path("fifo.log"), LogFileOpenError::Kind::NotRegularFile, "Not a regular file (a named pipe)"},
        {"/dev/zero", LogFileOpenError::Kind::NotRegularFile, "Not a regular file (a device)"},
#endif
    };
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(path("fifo.log").c_str(), 0600), 0);
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            std::fclose(openLogFileForReading(c.path));
            ADD_FAILURE() << "opened";
        } catch (const LogFileOpenError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            if (c.reason)
                EXPECT_EQ(error.what(), *c.reason);
            else
                EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
}

}  // namespace

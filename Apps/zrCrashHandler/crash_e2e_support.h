#pragma once

// What the end-to-end tests of the crash handler share: an X display of
// their own (Xvfb), commands run to their end, the handler's dialog driven
// with xdotool and its clipboard read with xclip, and the report's frames.

#include "system_info.h"
#include "test_directory.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace crash_e2e {

using namespace std::chrono_literals;

// Runs a command to its end; its standard output, or a failed assertion.
inline std::string run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                int timeoutMs = 30000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << " did not finish";
    }
    return process.readAllStandardOutput().toStdString();
}

// An X server of the test's own.
class XvfbDisplay {
public:
    XvfbDisplay() {
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted(10000)) {
            ADD_FAILURE() << "Xvfb cannot start: is it installed?";
            return;
        }
        for (int waited = 0; waited < 100 && !server_.canReadLine(); ++waited) server_.waitForReadyRead(100);
        name_ = QStringLiteral(":") + QString::fromUtf8(server_.readLine()).trimmed();
        if (name_ == ":") ADD_FAILURE() << "Xvfb did not name its display";
    }
    ~XvfbDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
    }
    const QString& name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// The handler's process after the client that started it has gone: this
// test process adopts orphans, so it can wait for the handler's exit code.
inline int waitForExit(pid_t process, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t got = waitpid(process, &status, WNOHANG);
        if (got == process) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (got < 0) return -1;
        std::this_thread::sleep_for(20ms);
    }
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
    ADD_FAILURE() << "process " << process << " did not end";
    return -1;
}

inline bool processIsAlive(pid_t process) { return kill(process, 0) == 0; }

// Starts the command (a program found on PATH, or by its path) in the
// environment, with the file actions when some are given; its process id.
inline pid_t spawnProcess(std::vector<std::string> command, const QProcessEnvironment& environment,
                          const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (const QString& variable : environment.toStringList()) variables.push_back(variable.toStdString());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t process = 0;
    EXPECT_EQ(posix_spawnp(&process, argv[0], actions, nullptr, argv.data(), envp.data()), 0);
    return process;
}

// The files in /dev/shm of the link of that name: its record and its two semaphores.
inline std::vector<std::string> linkFileNames(const std::string& name) {
    return {name, "sem." + name + "-CrashNotify", "sem." + name + "-CrashHandled"};
}

// A test on an X display of its own, whose handlers write their dumps into a
// data directory of the test's own.
class CrashDesktopTest : public ::testing::Test {
protected:
    // This process adopts the handlers that clients leave behind, so that it
    // can wait for their exit codes.
    static void SetUpTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_.name());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_DATA_HOME", QString::fromStdString(data_.path()));
        return environment;
    }
    std::string dumpPath() const { return data_.path("Kel Live/Log/crash.dmp"); }
    std::string linkName(const char* purpose) const {
        return std::string("KelCrashE2E-") + purpose + "-" + std::to_string(getpid());
    }

    // The window of the handler's dialog, once it is shown.
    std::string findWindow(const QStringList& search) const {
        std::string window = run("timeout", QStringList{"20", "xdotool", "search", "--sync", "--onlyvisible"} + search,
                                 environment());
        window = window.substr(0, window.find('\n'));
        EXPECT_FALSE(window.empty()) << "no window " << search.join(' ').toStdString();
        return window;
    }
    void pressKeys(const std::string& window, const QStringList& keys) const {
        run("xdotool", {"windowfocus", "--sync", QString::fromStdString(window)}, environment());
        run("xdotool", QStringList{"key", "--clearmodifiers"} + keys, environment());
    }
    std::string clipboard() const {
        std::string text;
        for (int attempt = 0; attempt < 50 && text.empty(); ++attempt) {
            text = run("xclip", {"-o", "-selection", "clipboard"}, environment());
            if (text.empty()) std::this_thread::sleep_for(100ms);
        }
        return text;
    }
    // Copies the report from the dialog, then closes it.
    std::string copyAndClose(const std::string& window) const {
        pressKeys(window, {"Tab", "space"});
        const std::string copied = clipboard();
        pressKeys(window, {"Tab", "space"});
        return copied;
    }

    std::vector<std::string> linkNamesLeft(const std::string& name) const {
        std::vector<std::string> left;
        for (const std::string& file : linkFileNames(name))
            if (std::error_code error; std::filesystem::exists("/dev/shm/" + file, error)) left.push_back(file);
        return left;
    }

    XvfbDisplay display_;
    TestDirectory data_{"crash-e2e"};
};

// The report's lines after its heading, each checked for the report's form;
// a cut stack's last line says so.
inline std::vector<std::string> frameLines(const std::string& fenced) {
    const std::string head =
        "```\n" + productString() + "\n" + systemInformation() + "\n\nStack Trace:\n";
    EXPECT_TRUE(fenced.starts_with(head)) << fenced;
    EXPECT_TRUE(fenced.ends_with("\n```")) << fenced;
    std::vector<std::string> lines;
    if (!fenced.starts_with(head) || !fenced.ends_with("\n```")) return lines;
    std::istringstream body(fenced.substr(head.size(), fenced.size() - head.size() - 4));
    static const QRegularExpression form(
        QStringLiteral(R"(^Level (\d{2,}): (([^!]+)!)?(.+?)( \(File: [^/()]+(:\d+)?\))?$)"));
    std::string line;
    for (int level = 0; std::getline(body, line); ++level) {
        if (line.starts_with("The stack was cut after ")) {
            lines.push_back(line);
            continue;
        }
        const auto match = form.match(QString::fromStdString(line));
        EXPECT_TRUE(match.hasMatch()) << line;
        EXPECT_EQ(match.captured(1).toInt(), level) << line;
        lines.push_back(line);
    }
    return lines;
}

// Where `wanted` appear in `lines` in order, each after the one before; the
// index of the first, or -1.
inline int findInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    int first = -1;
    for (const std::string& want : wanted) {
        while (at < lines.size() && lines[at].find(want) == std::string::npos) ++at;
        if (at == lines.size()) return -1;
        if (first < 0) first = int(at);
        ++at;
    }
    return first;
}

inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace crash_e2e

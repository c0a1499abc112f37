// The crash handler end to end: the real KelCrashHandler started by the real
// stand-in client, on an X display of the test's own (Xvfb), its dialog
// driven with xdotool and its clipboard read with xclip, its dump read back
// and opened with lldb.

#include "crash_report.h"
#include "crash_test_support.h"
#include "minidump/minidump_reader.h"
#include "system_info.h"
#include "test_directory.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString kHandler = QStringLiteral(ZR_CRASH_HANDLER_PATH);
const QString kClient = QStringLiteral(ZR_CRASH_DEMO_CLIENT_PATH);
const char* const kClientSource = ZR_CRASH_DEMO_CLIENT_SOURCE;
const std::string kClientSourceName = std::filesystem::path(kClientSource).filename().string();

// Runs a command to its end; its standard output, or a failed assertion.
std::string run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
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
int waitForExit(pid_t process, std::chrono::milliseconds timeout = 30s) {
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

bool processIsAlive(pid_t process) { return kill(process, 0) == 0; }

class CrashHandlerEndToEnd : public ::testing::Test {
protected:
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

    // Starts the client and waits for the handler to be ready; returns the
    // handler's process id.
    pid_t startClient(QProcess& client, const QStringList& arguments) {
        client.setProcessEnvironment(environment());
        client.start(kClient, arguments);
        EXPECT_TRUE(client.waitForStarted(10000));
        const std::string line = readClientLine(client);
        EXPECT_TRUE(line.starts_with("ready ")) << line;
        return line.starts_with("ready ") ? pid_t(std::stol(line.substr(6))) : -1;
    }
    static std::string readClientLine(QProcess& client, int timeoutMs = 20000) {
        for (int waited = 0; waited < timeoutMs && !client.canReadLine(); waited += 50) client.waitForReadyRead(50);
        return client.readLine().trimmed().toStdString();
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
        for (const std::string& file : {name, "sem." + name + "-CrashNotify", "sem." + name + "-CrashHandled"})
            if (std::error_code error; std::filesystem::exists("/dev/shm/" + file, error)) left.push_back(file);
        return left;
    }

    XvfbDisplay display_;
    TestDirectory data_{"crash-e2e"};
};

// The report's lines after its heading, each checked for the report's form.
std::vector<std::string> frameLines(const std::string& fenced) {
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
        const auto match = form.match(QString::fromStdString(line));
        EXPECT_TRUE(match.hasMatch()) << line;
        EXPECT_EQ(match.captured(1).toInt(), level) << line;
        lines.push_back(line);
    }
    return lines;
}

std::string clientLine(int level, const std::string& symbol, int line) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Level %02d: ", level);
    return prefix + std::string("zrCrashDemoClient!") + symbol + " (File: " + kClientSourceName + ":" +
           std::to_string(line) + ")";
}

// Where `wanted` appear in `lines` in order, each after the one before; the
// index of the first, or -1.
int findInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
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

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CrashKind {
    const char* mode;
    const char* crashFunction;  // the innermost of the client's functions
    const char* crashMark;      // the mark on its line
    int signalNumber;
};

class CrashKinds : public CrashHandlerEndToEnd, public ::testing::WithParamInterface<CrashKind> {};

TEST_P(CrashKinds, DumpsWalksReleasesThenShowsTheFrames) {
    const CrashKind& kind = GetParam();
    const std::map<std::string, int> marks = frameMarks(kClientSource);
    const std::string name = linkName(kind.mode);
    QProcess client;
    const pid_t handler = startClient(client, {kind.mode, "--link", QString::fromStdString(name)});
    ASSERT_GT(handler, 0);

    // The client is released before the dialog appears: it has said so and
    // died of its signal by the time the window is there.
    const std::string window = findWindow({"--class", "KelCrashHandler"});
    EXPECT_TRUE(client.waitForFinished(1000));
    EXPECT_TRUE(client.readAllStandardOutput().startsWith("handled "));
    EXPECT_EQ(client.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(processIsAlive(handler));

    const std::vector<std::string> lines = frameLines(copyAndClose(window));
    EXPECT_EQ(waitForExit(handler), 0);
    EXPECT_TRUE(linkNamesLeft(name).empty());

    // The client's own frames, innermost first, with their files and lines.
    const std::string crashBy = "crashBy " + std::string(kind.mode);
    const std::vector<std::string> chain = {"crashBy(CrashMode)", "descend(CrashMode, int)", "demoDepth3(CrashMode)",
                                            "demoDepth2(CrashMode)", "demoDepth1(CrashMode)"};
    const int crashAt = findInOrder(lines, {std::string("!") + kind.crashFunction});
    ASSERT_GE(crashAt, 0) << ::testing::PrintToString(lines);
    const int chainAt = findInOrder(lines, chain);
    ASSERT_GT(chainAt, crashAt) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[size_t(chainAt)], clientLine(chainAt, chain[0], marks.at(crashBy)));
    EXPECT_EQ(lines[size_t(chainAt + 1)], clientLine(chainAt + 1, chain[1], marks.at("descend")));
    EXPECT_EQ(lines[size_t(chainAt + 2)], clientLine(chainAt + 2, chain[2], marks.at("demoDepth3")));
    EXPECT_EQ(lines[size_t(chainAt + 3)], clientLine(chainAt + 3, chain[3], marks.at("demoDepth2")));
    EXPECT_EQ(lines[size_t(chainAt + 4)], clientLine(chainAt + 4, chain[4], marks.at("demoDepth1")));
    // The frame of the crash itself, and main's below the chain (the overflow
    // runs on a thread of its own).
    EXPECT_EQ(lines[size_t(crashAt)], clientLine(crashAt, kind.crashFunction, marks.at(kind.crashMark)));
    if (std::string(kind.mode) != "overflow")
        EXPECT_NE(lines[size_t(chainAt + 5)].find("zrCrashDemoClient!main (File: "), std::string::npos);
    if (std::string(kind.mode) != "abort") EXPECT_EQ(crashAt, 0);

    // The dump: private, the crashed thread's exception, and lldb sees the
    // same functions in the same order.
    struct stat status;
    ASSERT_EQ(stat(dumpPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const zrMinidumpFile dump = readMinidump(readFileBytes(dumpPath()));
    ASSERT_TRUE(dump.exception);
    EXPECT_EQ(dump.exception->exceptionRecord.exceptionCode, uint32_t(kind.signalNumber));
    EXPECT_NE(dump.thread(dump.exception->threadId), nullptr);
    const std::string backtrace =
        run("lldb", {"--batch", kClient, "-c", QString::fromStdString(dumpPath()), "-o", "bt"}, environment(), 120000);
    std::vector<std::string> lldbFrames;
    std::istringstream frames(backtrace);
    for (std::string line; std::getline(frames, line);)
        if (line.find("frame #") != std::string::npos) lldbFrames.push_back(line);
    // lldb shows the arguments' values where the report shows their types.
    const std::string crashName(kind.crashFunction, std::string_view(kind.crashFunction).find('('));
    EXPECT_GE(findInOrder(lldbFrames, {"`" + crashName + "(", "`crashBy(", "`descend(",
                                       "`demoDepth3(", "`demoDepth2(", "`demoDepth1("}),
              0)
        << backtrace;
}

void PrintTo(const CrashKind& kind, std::ostream* out) { *out << kind.mode; }

INSTANTIATE_TEST_SUITE_P(EveryKind, CrashKinds,
                         ::testing::Values(CrashKind{"segv", "writeThroughNull()", "writeThroughNull", SIGSEGV},
                                           CrashKind{"fpe", "divideByZero()", "divideByZero", SIGFPE},
                                           CrashKind{"abort", "abortNow()", "abortNow", SIGABRT},
                                           CrashKind{"overflow", "recurseForever(int)", "recurseForever probe", SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(CrashHandlerEndToEnd, DumpHoldsEveryThreadAndTheRealStack) {
    QProcess client;
    const pid_t handler = startClient(client, {"segv", "--threads", "8", "--linger", "--link",
                                               QString::fromStdString(linkName("threads"))});
    ASSERT_GT(handler, 0);
    EXPECT_TRUE(readClientLine(client).starts_with("handled "));
    // The client lingers in its handler, above the stack it crashed on.
    const zrMinidumpFile dump = readMinidump(readFileBytes(dumpPath()));
    EXPECT_EQ(dump.threads.size(), 8u);
    ASSERT_TRUE(dump.misc);
    EXPECT_EQ(dump.misc->processId, uint32_t(client.processId()));
    ASSERT_TRUE(dump.exception);
    const zrMinidumpFile::Thread* crashed = dump.thread(dump.exception->threadId);
    ASSERT_NE(crashed, nullptr);
    ASSERT_FALSE(crashed->stack.empty());
    std::vector<uint8_t> live(crashed->stack.size());
    iovec local{live.data(), live.size()};
    iovec remote{reinterpret_cast<void*>(crashed->record.stack.startOfMemoryRange), live.size()};
    ASSERT_EQ(process_vm_readv(pid_t(client.processId()), &local, 1, &remote, 1, 0), ssize_t(live.size()));
    EXPECT_EQ(live, crashed->stack);
    uint64_t rsp = 0, rip = 0;
    std::memcpy(&rsp, crashed->context.data() + 152, 8);
    std::memcpy(&rip, crashed->context.data() + 248, 8);
    EXPECT_GE(rsp, crashed->record.stack.startOfMemoryRange);
    EXPECT_LT(rsp, crashed->record.stack.startOfMemoryRange + crashed->stack.size());
    bool ripInClient = false;
    for (const zrMinidumpFile::Module& module : dump.modules) {
        if (module.name != std::filesystem::canonical(kClient.toStdString()).string()) continue;
        ripInClient = rip >= module.record.baseOfImage && rip < module.record.baseOfImage + module.record.sizeOfImage;
        EXPECT_EQ(module.codeView.size(), 4u + 20u);  // the signature and a 20-byte build id
    }
    EXPECT_TRUE(ripInClient);
    EXPECT_NE(dump.osName, "");
    client.kill();
    client.waitForFinished();
    const std::string window = findWindow({"--class", "KelCrashHandler"});
    pressKeys(window, {"Tab", "Tab", "space"});
    EXPECT_EQ(waitForExit(handler), 0);
}

TEST_F(CrashHandlerEndToEnd, SecondCrashReplacesTheDump) {
    uint32_t firstThread = 0;
    for (int crash = 0; crash < 2; ++crash) {
        QProcess client;
        const pid_t handler = startClient(client, {crash == 0 ? "segv" : "fpe"});
        ASSERT_GT(handler, 0);
        const std::string window = findWindow({"--class", "KelCrashHandler"});
        pressKeys(window, {"Tab", "Tab", "space"});
        EXPECT_EQ(waitForExit(handler), 0);
        client.waitForFinished();
        const zrMinidumpFile dump = readMinidump(readFileBytes(dumpPath()));
        ASSERT_TRUE(dump.exception);
        if (crash == 0) {
            EXPECT_EQ(dump.exception->exceptionRecord.exceptionCode, uint32_t(SIGSEGV));
            firstThread = dump.exception->threadId;
        } else {
            EXPECT_EQ(dump.exception->exceptionRecord.exceptionCode, uint32_t(SIGFPE));
            EXPECT_NE(dump.exception->threadId, firstThread);
        }
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(data_.path("Kel Live/Log")))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"crash.dmp"});
}

TEST_F(CrashHandlerEndToEnd, ClientWithoutCrashIsReleasedAndNothingIsShown) {
    for (const char* mode : {"notify", "exit"}) {
        SCOPED_TRACE(mode);
        const std::string name = linkName(mode);
        QProcess client;
        const pid_t handler = startClient(client, {mode, "--link", QString::fromStdString(name)});
        ASSERT_GT(handler, 0);
        EXPECT_TRUE(client.waitForFinished(10000));
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.exitCode(), 0);
        if (std::string(mode) == "notify") EXPECT_EQ(client.readAllStandardOutput().trimmed(), "handled");
        EXPECT_EQ(waitForExit(handler, 5s), 0);
        EXPECT_FALSE(std::filesystem::exists(dumpPath()));
        EXPECT_TRUE(linkNamesLeft(name).empty());
    }
    EXPECT_EQ(run("xdotool", {"search", "--onlyvisible", "--class", "KelCrashHandler"}, environment()), "");
}

TEST_F(CrashHandlerEndToEnd, RecordThatCannotBeReadGivesAnEmptyTrace) {
    QProcess client;
    const pid_t handler = startClient(client, {"garbage"});
    ASSERT_GT(handler, 0);
    EXPECT_EQ(readClientLine(client), "handled");
    const std::string window = findWindow({"--class", "KelCrashHandler"});
    EXPECT_EQ(frameLines(copyAndClose(window)), std::vector<std::string>{});
    EXPECT_EQ(waitForExit(handler), 0);
    client.waitForFinished();
    const std::string errors = client.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("Unable to read the crashed thread's context. No stack trace will be available."),
              std::string::npos)
        << errors;
    // The dump is still written, without a thread for the crash.
    const zrMinidumpFile dump = readMinidump(readFileBytes(dumpPath()));
    EXPECT_FALSE(dump.exception);
    EXPECT_GE(dump.threads.size(), 1u);
}

TEST_F(CrashHandlerEndToEnd, StartedByHandShowsTheWarning) {
    QProcess handler;
    handler.setProcessEnvironment(environment());
    handler.start(kHandler, {});
    const std::string box = findWindow({"--name", "^Error$"});
    pressKeys(box, {"Return"});
    ASSERT_TRUE(handler.waitForFinished(10000));
    EXPECT_EQ(handler.exitCode(), 1);
}

TEST_F(CrashHandlerEndToEnd, ForcedDialogHasNoFrames) {
    QProcess handler;
    handler.setProcessEnvironment(environment());
    handler.start(kHandler, {"-force"});
    const std::string window = findWindow({"--class", "KelCrashHandler"});
    EXPECT_EQ(frameLines(copyAndClose(window)), std::vector<std::string>{});
    ASSERT_TRUE(handler.waitForFinished(10000));
    EXPECT_EQ(handler.exitCode(), 0);
}

TEST_F(CrashHandlerEndToEnd, BrokenLinksEndWithTheirCodes) {
    struct Case {
        std::string linkName;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {linkName("nosection"), 2, "Cannot open the crash link section /" + linkName("nosection") +
                                       ": No such file or directory\n"},
        {std::string(300, 'k'), 3, "kOS_qmError (-1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        QProcess handler;
        handler.setProcessEnvironment(environment());
        handler.start(kHandler, {QString::fromStdString(c.linkName)});
        ASSERT_TRUE(handler.waitForFinished(10000));
        EXPECT_EQ(handler.exitCode(), c.exitCode);
        EXPECT_TRUE(handler.readAllStandardError().toStdString().ends_with(c.message));
        EXPECT_TRUE(linkNamesLeft(c.linkName).empty());
    }
}

}  // namespace

// The crash handler end to end: the real KelCrashHandler started by the real
// stand-in client, on an X display of the test's own (Xvfb), its dialog
// driven with xdotool and its clipboard read with xclip, its dump read back
// and opened with lldb.

#include "crash_e2e_support.h"
#include "crash_report.h"
#include "crash_test_support.h"
#include "minidump/minidump_reader.h"

#include <sys/stat.h>
#include <sys/uio.h>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using namespace crash_e2e;

const QString kHandler = QStringLiteral(ZR_CRASH_HANDLER_PATH);
const QString kClient = QStringLiteral(ZR_CRASH_DEMO_CLIENT_PATH);
const char* const kClientSource = ZR_CRASH_DEMO_CLIENT_SOURCE;
const std::string kClientSourceName = std::filesystem::path(kClientSource).filename().string();

class CrashHandlerEndToEnd : public CrashDesktopTest {
protected:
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
};

std::string levelPrefix(int level) { return fmt::format("Level {:02}: ", level); }

std::string clientLine(int level, const std::string& symbol, int line) {
    return levelPrefix(level) + "zrCrashDemoClient!" + symbol + " (File: " + kClientSourceName + ":" +
           std::to_string(line) + ")";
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
    // Only ELF images are modules: not the link's own semaphores, nor data files.
    for (const zrMinidumpFile::Module& module : dump.modules) {
        const std::string file = module.name.substr(0, module.name.find(" (deleted)"));
        const std::vector<uint8_t> image = readFileBytes(file);
        EXPECT_TRUE(image.size() >= 4 && std::memcmp(image.data(), ELFMAG, SELFMAG) == 0) << module.name;
        EXPECT_FALSE(module.name.starts_with("/dev/shm/")) << module.name;
    }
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
    // One dump, its text beside it and the handler's log: nothing of either
    // crash's temporary files is left.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(data_.path("Kel Live/Log")))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"KelCrashHandler.log", "crash.dmp", "crash.txt"}));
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
    // The handler's own message is in its log, and one line on the client's
    // standard error says where.
    const std::string errors = client.readAllStandardError().toStdString();
    const std::string log = data_.path("Kel Live/Log/KelCrashHandler.log");
    EXPECT_NE(TestDirectory::readFile(log).find(
                  "Unable to read the crashed thread's context. No stack trace will be available.\n"),
              std::string::npos);
    EXPECT_NE(errors.find(" about this crash are in " + log + "\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Unable to read"), std::string::npos) << errors;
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

// ---- the stand-in's harder crashes -----------------------------------------

class StandInCrashes : public CrashHandlerEndToEnd {
protected:
    // Runs the stand-in in a mode until its dialog shows, then copies the
    // report and closes the dialog; the report's frame lines.
    std::vector<std::string> crash(const char* mode) {
        QProcess client;
        const pid_t handler = startClient(client, {mode});
        if (handler <= 0) return {};
        const std::vector<std::string> lines = frameLines(copyAndClose(findWindow({"--class", "KelCrashHandler"})));
        EXPECT_EQ(waitForExit(handler), 0);
        client.waitForFinished();
        EXPECT_EQ(client.exitStatus(), QProcess::CrashExit);
        return lines;
    }
    const std::map<std::string, int> marks_ = frameMarks(kClientSource);
};

// A program whose own fault handler hands the signal on, as Python's
// faulthandler does: the trampoline is named, and the interrupted function
// stands at its faulting line, not the line before.
TEST_F(StandInCrashes, SignalFrameAndTheFrameItInterruptedKeepTheirAddresses) {
    const std::vector<std::string> lines = crash("chained");
    const int trampoline = findInOrder(lines, {"handOnSegv(int)", "!__restore_rt"}) + 1;
    ASSERT_GT(trampoline, 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[size_t(trampoline)], levelPrefix(trampoline) + "libc.so.6!__restore_rt");
    ASSERT_GT(lines.size(), size_t(trampoline + 2));
    EXPECT_EQ(lines[size_t(trampoline + 1)],
              clientLine(trampoline + 1, "writeThroughNull()", marks_.at("writeThroughNull")));
    EXPECT_EQ(lines[size_t(trampoline + 2)], clientLine(trampoline + 2, "crashBy(CrashMode)", marks_.at("crashBy segv")));
}

// A call through a pointer to no code: the frame outside every module, then
// its caller found from the return address at the stack pointer, and on to main.
TEST_F(StandInCrashes, CallThroughABadPointerFindsItsCaller) {
    const std::vector<std::string> lines = crash("badcall");
    ASSERT_GE(lines.size(), 8u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Level 00: 0x00000008 (process space)");
    EXPECT_EQ(lines[1], clientLine(1, "callThroughBadPointer()", marks_.at("callThroughBadPointer")));
    EXPECT_EQ(lines[2], clientLine(2, "crashBy(CrashMode)", marks_.at("crashBy badcall")));
    EXPECT_GE(findInOrder(lines, {"!demoDepth1(CrashMode)", "zrCrashDemoClient!main "}), 3);
}

// The main thread's stack pointer ends in the guard gap below its stack, no
// mapping at all: the walk stops at its limit and the dump still has the stack.
TEST_F(StandInCrashes, MainThreadOverflowIsCutAndItsStackDumped) {
    const std::vector<std::string> lines = crash("mainoverflow");
    ASSERT_EQ(lines.size(), kMaxCrashFrames + 1);
    EXPECT_TRUE(lines[0].starts_with("Level 00: zrCrashDemoClient!recurseOnMainThread(int) (File: " + kClientSourceName))
        << lines[0];
    EXPECT_EQ(lines[kMaxCrashFrames - 1], clientLine(int(kMaxCrashFrames - 1), "recurseOnMainThread(int)",
                                                     marks_.at("recurseOnMainThread")));
    EXPECT_EQ(lines.back(), "The stack was cut after 1024 frames.");

    const zrMinidumpFile dump = readMinidump(readFileBytes(dumpPath()));
    ASSERT_TRUE(dump.exception);
    const zrMinidumpFile::Thread* crashed = dump.thread(dump.exception->threadId);
    ASSERT_NE(crashed, nullptr);
    uint64_t rsp = 0;
    std::memcpy(&rsp, crashed->context.data() + 152, 8);
    EXPECT_GT(crashed->record.stack.startOfMemoryRange, rsp);  // the mapping above the gap
    EXPECT_GE(crashed->stack.size(), 64u * 1024);
    const std::string backtrace =
        run("lldb", {"--batch", kClient, "-c", QString::fromStdString(dumpPath()), "-o", "bt"}, environment(), 120000);
    EXPECT_GE(countOf(backtrace, "`recurseOnMainThread("), 20u) << backtrace;
}

// ---- lying records --------------------------------------------------------

int pidfdOf(pid_t process) { return int(syscall(SYS_pidfd_open, process, 0)); }

// A crash link made by hand, as a client that lies would make it. The record
// names this test process, through a pidfd that the real handler inherits at
// its own number, until the test changes it; the handler may inherit one more
// descriptor of the test's choosing.
class HandMadeLink {
public:
    HandMadeLink(const std::string& name, const QProcessEnvironment& environment, int extraFd = -1)
        : name_(name), pidfd_(pidfdOf(getpid())) {
        const int section = shm_open(("/" + name).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        EXPECT_GE(section, 0);
        EXPECT_EQ(ftruncate(section, sizeof(zrCrashLinkRecord)), 0);
        void* view = mmap(nullptr, sizeof(zrCrashLinkRecord), PROT_READ | PROT_WRITE, MAP_SHARED, section, 0);
        close(section);
        EXPECT_NE(view, MAP_FAILED);
        record_ = static_cast<zrCrashLinkRecord*>(view);
        record_->processHandle = uint64_t(pidfd_);
        record_->processId = uint32_t(getpid());
        notify_ = sem_open(("/" + name + "-CrashNotify").c_str(), O_CREAT, 0600, 0);
        handled_ = sem_open(("/" + name + "-CrashHandled").c_str(), O_CREAT, 0600, 0);

        int errors[2];
        EXPECT_EQ(pipe2(errors, O_CLOEXEC), 0);
        errors_ = errors[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        for (const int fd : {pidfd_, extraFd})
            if (fd >= 0) posix_spawn_file_actions_adddup2(&actions, fd, fd);
        handler_ = spawnProcess({ZR_CRASH_HANDLER_PATH, name}, environment, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(errors[1]);
    }
    ~HandMadeLink() {
        if (handler_ > 0 && waitpid(handler_, nullptr, WNOHANG) == 0) {
            kill(handler_, SIGKILL);
            waitpid(handler_, nullptr, 0);
        }
        for (const std::string& file : linkFileNames(name_)) unlink(("/dev/shm/" + file).c_str());
        if (record_ != nullptr) munmap(record_, sizeof(zrCrashLinkRecord));
        sem_close(notify_);
        sem_close(handled_);
        close(errors_);
        close(pidfd_);
    }
    HandMadeLink(const HandMadeLink&) = delete;
    HandMadeLink& operator=(const HandMadeLink&) = delete;

    zrCrashLinkRecord& record() { return *record_; }
    int pidfd() const { return pidfd_; }
    pid_t handler() const { return handler_; }
    bool waitUntilReady() {
        for (int waited = 0; waited < 20000; waited += 5) {
            if (__atomic_load_n(&record_->handlerReady, __ATOMIC_ACQUIRE) != 0) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Sets the crashed flag and wakes the handler; whether it released the
    // client within the time.
    bool notifyCrashAndWait(std::chrono::seconds timeout = 30s) {
        __atomic_store_n(&record_->crashed, uint8_t{1}, __ATOMIC_RELEASE);
        sem_post(notify_);
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += timeout.count();
        while (sem_timedwait(handled_, &deadline) != 0)
            if (errno != EINTR) return false;
        return true;
    }
    // What the handler wrote to standard error, once it has ended.
    std::string errors() {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(errors_, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
        return text;
    }

private:
    std::string name_;
    int pidfd_;
    zrCrashLinkRecord* record_ = nullptr;
    sem_t* notify_ = SEM_FAILED;
    sem_t* handled_ = SEM_FAILED;
    pid_t handler_ = 0;
    int errors_ = -1;
};

char processState(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto at = text.rfind(')');
    return at == std::string::npos || at + 2 >= text.size() ? '?' : text[at + 2];
}

// Records that name a process the handler must not report on: itself, or a
// process other than the one their pidfd refers to. The handler refuses: no
// dump, no dialog, a line on standard error, the client released, exit 0 and
// the names removed; a bystander named by the record is never stopped.
TEST_F(CrashHandlerEndToEnd, RecordsNamingAnotherProcessAreRefused) {
    const pid_t bystander = spawnProcess({"sleep", "60"}, QProcessEnvironment::systemEnvironment());
    const pid_t ended = spawnProcess({"true"}, QProcessEnvironment::systemEnvironment());
    const int endedPidfd = pidfdOf(ended);
    waitpid(ended, nullptr, 0);
    struct Case {
        const char* name;
        int extraFd;
        std::function<void(zrCrashLinkRecord&, pid_t handler)> lie;
        std::function<std::string(pid_t handler)> message;
    };
    const Case cases[] = {
        {"the handler's own pid", -1,
         [](zrCrashLinkRecord& record, pid_t handler) {
             record.processId = uint32_t(handler);
             record.threadId = uint32_t(handler);
             record.exceptionPointersAddress = 8;
         },
         [](pid_t handler) {
             return fmt::format("The crash link record names the crash handler's own process {}; nothing is reported\n",
                                handler);
         }},
        {"a pidfd of another process", -1,
         [&](zrCrashLinkRecord& record, pid_t) { record.processId = uint32_t(bystander); },
         [&](pid_t) {
             return fmt::format("The crash link record's process handle {{}} is not a pidfd of process {}; nothing is "
                                "reported\n",
                                bystander);
         }},
        {"a pidfd of a process that has ended", endedPidfd,
         [&](zrCrashLinkRecord& record, pid_t) {
             record.processHandle = uint64_t(endedPidfd);
             record.processId = uint32_t(ended);
         },
         [&](pid_t) { return fmt::format("The crashed client {} has ended; nothing is reported\n", ended); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = linkName("lie");
        HandMadeLink link(name, environment(), c.extraFd);
        ASSERT_TRUE(link.waitUntilReady());
        c.lie(link.record(), link.handler());
        EXPECT_TRUE(link.notifyCrashAndWait());
        EXPECT_EQ(waitForExit(link.handler()), 0);
        const std::string errors = link.errors();
        EXPECT_TRUE(errors.ends_with(fmt::format(fmt::runtime(c.message(link.handler())), link.pidfd()))) << errors;
        EXPECT_TRUE(linkNamesLeft(name).empty());
        EXPECT_FALSE(std::filesystem::exists(dumpPath()));
        EXPECT_EQ(processState(bystander), 'S');
    }
    EXPECT_EQ(run("xdotool", {"search", "--onlyvisible", "--class", "KelCrashHandler"}, environment()), "");
    kill(bystander, SIGKILL);
    waitpid(bystander, nullptr, 0);
    close(endedPidfd);
}

// A record whose context leads into 16 MiB of frame pointers, each frame at
// an address in the headers of the C library, where no symbol and no unwind
// information is: the walk follows the frame pointers and stops after its
// limit, and at most 100 lookup failures reach standard error, then their count.
TEST_F(CrashHandlerEndToEnd, EndlessChainOfFramesIsCut) {
    constexpr std::size_t kChainWords = 16 * 1024 * 1024 / 8;
    std::vector<uint64_t> chain(kChainWords);
    const uint64_t base = reinterpret_cast<uint64_t>(chain.data());
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::printf), &libc), 0);
    const uint64_t headers = reinterpret_cast<uint64_t>(libc.dli_fbase);
    for (std::size_t word = 0; word + 2 < kChainWords; word += 2) {
        chain[word] = base + 8 * (word + 2);             // the caller's frame pointer
        chain[word + 1] = headers + 0x40 + word % 0x100;  // its return address
    }
    static siginfo_t info{};
    static ucontext_t context{};
    context.uc_mcontext.gregs[REG_RIP] = greg_t(headers + 0x20);
    context.uc_mcontext.gregs[REG_RSP] = greg_t(base);
    context.uc_mcontext.gregs[REG_RBP] = greg_t(base);
    static uint64_t pointers[2];
    pointers[0] = reinterpret_cast<uint64_t>(&info);
    pointers[1] = reinterpret_cast<uint64_t>(&context);

    const std::string name = linkName("chain");
    HandMadeLink link(name, environment());
    ASSERT_TRUE(link.waitUntilReady());
    zrCrashLinkRecord& record = link.record();
    record.threadHandle = record.threadId = uint32_t(syscall(SYS_gettid));
    record.exceptionPointersAddress = reinterpret_cast<uint64_t>(pointers);
    EXPECT_TRUE(link.notifyCrashAndWait());

    const std::vector<std::string> lines = frameLines(copyAndClose(findWindow({"--class", "KelCrashHandler"})));
    EXPECT_EQ(waitForExit(link.handler()), 0);
    // The lookup failures are in the handler's log, not on standard error.
    const std::string log = data_.path("Kel Live/Log/KelCrashHandler.log");
    const std::string errors = TestDirectory::readFile(log);
    const std::string standardError = link.errors();
    EXPECT_EQ(countOf(standardError, "Failed to get symbol"), 0u) << standardError;
    EXPECT_NE(standardError.find(" about this crash are in " + log + "\n"), std::string::npos) << standardError;
    ASSERT_EQ(lines.size(), kMaxCrashFrames + 1) << errors;
    EXPECT_TRUE(lines[0].starts_with("Level 00: libc.so.6!0x")) << lines[0];
    EXPECT_EQ(lines.back(), "The stack was cut after 1024 frames.");
    EXPECT_EQ(countOf(errors, "Failed to get symbol for level "), kMaxLookupFailureMessages) << errors;
    EXPECT_NE(errors.find("\n924 more lookup failures were not written\n"), std::string::npos) << errors;
    EXPECT_TRUE(linkNamesLeft(name).empty());
}

// ---- machines with nobody watching ---------------------------------------

// Without a display (none at all, Qt's offscreen platform, or no dialog
// asked for), the report goes to standard error and beside the dump, under
// a name of the crash's own; the handler ends by itself.
class NoDisplay : public CrashHandlerEndToEnd {
protected:
    struct Outcome {
        std::string errors;
        std::string output;
        pid_t handler = 0;
        int handlerExit = -1;
    };

    Outcome crashWith(const QProcessEnvironment& environment, const QStringList& arguments = {"segv"}) {
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(kClient, arguments);
        EXPECT_TRUE(client.waitForStarted(10000));
        Outcome outcome;
        const std::string ready = readClientLine(client);
        EXPECT_TRUE(ready.starts_with("ready ")) << ready;
        outcome.handler = ready.starts_with("ready ") ? pid_t(std::stol(ready.substr(6))) : -1;
        EXPECT_TRUE(client.waitForFinished(20000));
        EXPECT_EQ(client.exitStatus(), QProcess::CrashExit);
        outcome.handlerExit = waitForExit(outcome.handler, 10s);
        outcome.output = client.readAllStandardOutput().toStdString();
        outcome.errors = client.readAllStandardError().toStdString();
        return outcome;
    }

    std::vector<std::string> filesIn(const std::string& directory) const {
        std::vector<std::string> names;
        if (!std::filesystem::is_directory(directory)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The report's lines after the heading, as frameLines reads them from
    // the dialog's copy.
    static std::vector<std::string> reportLines(const std::string& text) {
        return frameLines("```\n" + text.substr(0, text.size() - (text.ends_with("\n") ? 1 : 0)) + "\n```");
    }
};

TEST_F(NoDisplay, ReportGoesToStandardErrorAndBesideTheDump) {
    struct Case {
        const char* name;
        std::function<void(QProcessEnvironment&)> change;
    };
    const Case cases[] = {
        {"no display", [](QProcessEnvironment& e) { e.remove("DISPLAY"), e.remove("WAYLAND_DISPLAY"); }},
        {"offscreen platform", [](QProcessEnvironment& e) { e.insert("QT_QPA_PLATFORM", "offscreen"); }},
        {"no dialog asked for", [](QProcessEnvironment& e) { e.insert("ZR_CRASH_NO_DIALOG", "1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDirectory reports("no-display");
        QProcessEnvironment environment = this->environment();
        c.change(environment);
        environment.insert("ZR_CRASH_REPORT_DIR", QString::fromStdString(reports.path()));
        const Outcome outcome = crashWith(environment);
        EXPECT_EQ(outcome.handlerExit, 0);
        EXPECT_TRUE(outcome.output.starts_with("handled ")) << outcome.output;

        // PROGRAM-PID-TIME.dmp and .txt, and the handler's log, in the report directory.
        std::vector<std::string> names = filesIn(reports.path());
        ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
        EXPECT_EQ(names[0], "KelCrashHandler.log");
        names.erase(names.begin());
        static const QRegularExpression base(QStringLiteral(R"(^zrCrashDemoClient-(\d+)-\d{8}T\d{6}\.dmp$)"));
        const auto match = base.match(QString::fromStdString(names[0]));
        ASSERT_TRUE(match.hasMatch()) << names[0];
        const std::string stem = names[0].substr(0, names[0].size() - 4);
        EXPECT_EQ(names[1], stem + ".txt");
        const std::string text = reports.read(stem + ".txt");
        const std::vector<std::string> lines = reportLines(text);
        EXPECT_GE(findInOrder(lines, {"!writeThroughNull()", "!crashBy(CrashMode)", "!main"}), 0)
            << ::testing::PrintToString(lines);
        const zrMinidumpFile dump = readMinidump(readFileBytes(reports.path(names[0])));
        ASSERT_TRUE(dump.exception);
        EXPECT_EQ(dump.exception->exceptionRecord.exceptionCode, uint32_t(SIGSEGV));

        // On standard error: a line naming the crash, the report as the file
        // has it, and where the files are.
        const std::string pid = match.captured(1).toStdString();
        const std::string mark = "==" + pid + "==";
        const std::string expected = mark + "KelCrashHandler: zrCrashDemoClient (pid " + pid + ", thread " + pid +
                                     ") crashed\n" + text + mark + "Dump: " + reports.path(names[0]) + "\n" + mark +
                                     "Report: " + reports.path(stem + ".txt") + "\n";
        EXPECT_NE(outcome.errors.find(expected), std::string::npos) << outcome.errors;
        // Nothing of Qt's: no dialog was tried.
        EXPECT_EQ(outcome.errors.find("qt."), std::string::npos) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("Qt"), std::string::npos) << outcome.errors;
    }
    EXPECT_EQ(run("xdotool", {"search", "--onlyvisible", "--class", "KelCrashHandler"}, environment()), "");
}

// Two crashes of one program never share a name, and the handler's own
// messages (here: none) leave the report directory's listing alone.
TEST_F(NoDisplay, CrashesOfOneProgramKeepTheirOwnReports) {
    const TestDirectory reports("no-display-two");
    QProcessEnvironment environment = this->environment();
    environment.insert("ZR_CRASH_NO_DIALOG", "1");
    environment.insert("ZR_CRASH_REPORT_DIR", QString::fromStdString(reports.path()));
    crashWith(environment);
    crashWith(environment, {"abort"});
    std::vector<std::string> dumps;
    for (const std::string& name : filesIn(reports.path()))
        if (name.ends_with(".dmp")) dumps.push_back(name);
    ASSERT_EQ(dumps.size(), 2u) << ::testing::PrintToString(filesIn(reports.path()));
    EXPECT_NE(dumps[0], dumps[1]);
}

// The handler started with --report-dir and a display shows its dialog as
// always, and keeps the report under the crash's own name.
TEST_F(NoDisplay, ReportDirectoryWithTheDialog) {
    const TestDirectory reports("dialog-reports");
    QProcess client;
    QProcessEnvironment environment = this->environment();
    environment.insert("ZR_CRASH_REPORT_DIR", QString::fromStdString(reports.path()));
    client.setProcessEnvironment(environment);
    client.start(kClient, {"segv"});
    const std::string ready = readClientLine(client);
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;
    const std::vector<std::string> lines = frameLines(copyAndClose(findWindow({"--class", "KelCrashHandler"})));
    EXPECT_GE(findInOrder(lines, {"!writeThroughNull()"}), 0);
    EXPECT_EQ(waitForExit(pid_t(std::stol(ready.substr(6)))), 0);
    client.waitForFinished();
    EXPECT_FALSE(std::filesystem::exists(dumpPath()));
    const std::vector<std::string> names = filesIn(reports.path());
    ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "KelCrashHandler.log");
    EXPECT_TRUE(names[1].starts_with("zrCrashDemoClient-") && names[1].ends_with(".dmp")) << names[1];
    // No report on standard error: the dialog has it.
    EXPECT_EQ(client.readAllStandardError().toStdString().find("Stack Trace:"), std::string::npos);
}

}  // namespace

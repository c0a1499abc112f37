// Real programs that know nothing of the crash handler, run under zrCrashRun:
// Debian's python3 and dash crash, and the frames of the handler's report are
// gdb's frames of the core of the same crash, function by function. And
// what the client library promises a program: the handler is no child of
// it, an exec keeps the link, the names go, the status and core stay its own.

#include "crash_e2e_support.h"
#include "crash_report.h"
#include "minidump/minidump_reader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include <fstream>

namespace {

using namespace crash_e2e;

const std::string kCrashRun = ZR_CRASH_RUN_PATH;
const std::string kCrashKinds = ZR_CRASH_KINDS_PATH;
// zrCrashKinds deletes its own file in this mode: it runs from a copy of its own.
constexpr const char* kDeletedCopy = "zrCrashKinds-copy";

// A frame of the report: module and function (or address text).
struct ReportFrame {
    std::string module;
    std::string symbol;
};

ReportFrame reportFrame(const std::string& line) {
    std::string text = line.substr(line.find(": ") + 2);
    text = text.substr(0, text.find(" (File: "));
    const auto bang = text.find('!');
    if (text.starts_with("0x") || bang == std::string::npos) return {"", text};
    return {text.substr(0, bang), text.substr(bang + 1)};
}

// A frame as gdb unwinds the core: its kind, its debug-information name, the
// name of the ELF symbol at its address (the one the handler reads) and its
// module. gdb's inlined and tail-call frames have no frame on the stack and
// are left out, as the handler lists only real frames.
struct GdbFrame {
    bool signalFrame = false;
    std::string name;
    std::string elfName;
    std::string module;
};

constexpr const char* kGdbFrameScript = R"(import gdb, os
mappings = []
for line in gdb.execute('info proc mappings', to_string=True).splitlines():
    fields = line.split(None, 4)
    if len(fields) == 5 and fields[0].startswith('0x'):
        mappings.append((int(fields[0], 16), int(fields[1], 16), fields[4]))
def module_of(pc):
    for start, end, path in mappings:
        if start <= pc < end:
            return os.path.basename(os.path.realpath(path)).replace(' (deleted)', '')
    return ''
frame = gdb.newest_frame()
newer = None
while frame is not None:
    kind = frame.type()
    if kind in (gdb.NORMAL_FRAME, gdb.SIGTRAMP_FRAME):
        pc = frame.pc()
        exact = newer is None or newer == gdb.SIGTRAMP_FRAME or kind == gdb.SIGTRAMP_FRAME
        text = gdb.execute('info symbol %d' % (pc if exact else pc - 1), to_string=True)
        elf = '' if text.startswith('No symbol') else text.split(' in section')[0].split(' + ')[0].strip()
        print('FRAME|%d|%s|%s|%s' % (kind == gdb.SIGTRAMP_FRAME, frame.name() or '', elf, module_of(pc)))
        newer = kind
    try:
        frame = frame.older()
    except gdb.error:
        frame = None
)";

// Runs the program to the fatal signal that it does not handle itself, then
// writes its core ({} is the core's path).
constexpr const char* kGdbCoreScript = R"(import gdb
gdb.execute('run')
while gdb.selected_inferior().pid != 0:
    signal = int(gdb.parse_and_eval('$_siginfo.si_signo'))
    status = open('/proc/%d/status' % gdb.selected_inferior().pid).read()
    if int(status.split('SigCgt:')[1].split()[0], 16) & (1 << (signal - 1)):
        gdb.execute('continue')
    else:
        gdb.execute('generate-core-file {}')
        gdb.execute('kill')
)";

std::vector<GdbFrame> gdbFrames(const std::string& program, const std::string& core, const TestDirectory& scratch) {
    scratch.write("frames.py", kGdbFrameScript);
    const std::string output = run("gdb",
                                   {"-batch", "-nx", "-ex", "set debuginfod enabled off", "-ex", "set pagination off",
                                    "-ex", "set backtrace past-main on",
                                    "-x", QString::fromStdString(scratch.path("frames.py")),
                                    QString::fromStdString(program), QString::fromStdString(core)},
                                   QProcessEnvironment::systemEnvironment(), 120000);
    std::vector<GdbFrame> frames;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("FRAME|")) continue;
        std::vector<std::string> fields;
        std::istringstream parts(line.substr(6));
        for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
        fields.resize(4);
        frames.push_back({fields[0] == "1", fields[1], fields[2], fields[3]});
    }
    EXPECT_FALSE(frames.empty()) << output;
    return frames;
}

// Whether the report's frame is gdb's: the same function, or both without a
// name, in the same module; the signal trampoline by its name.
bool sameFrame(const ReportFrame& ours, const GdbFrame& theirs) {
    if (theirs.signalFrame) return ours.symbol == "__restore_rt";
    if (!ours.module.empty() && ours.module != theirs.module) return false;
    if (ours.symbol.starts_with("0x")) return theirs.elfName.empty() && (theirs.name.empty() || theirs.name == "??");
    const std::string name = ours.symbol.substr(0, ours.symbol.find('('));
    return name == theirs.name || name == theirs.elfName;
}

std::string describe(const std::vector<GdbFrame>& frames) {
    std::string text;
    for (const GdbFrame& frame : frames)
        text += (frame.signalFrame ? std::string("<signal>") : frame.name + " / " + frame.elfName) + " in " +
                frame.module + "\n";
    return text;
}

struct RealCrash {
    const char* name;
    std::vector<std::string> command;
    std::string crashedProgram;  // the program the core is of
    int signalNumber;
};

// The C program's kinds: signals of every fatal kind, a crash whose main
// thread has ended, calls to addresses in no module, a crash in a signal
// handler and a program whose file is gone.
RealCrash crashKind(const char* name, const char* mode, int signalNumber) {
    return {name, {kCrashKinds, mode}, kCrashKinds, signalNumber};
}

const RealCrash kRealCrashes[] = {
    {"python_main_thread", {"/usr/bin/python3", "-c", "import ctypes; ctypes.string_at(0)"}, "/usr/bin/python3", SIGSEGV},
    {"python_worker_thread",
     {"/usr/bin/python3", "-c",
      "import ctypes, threading; t = threading.Thread(target=ctypes.string_at, args=(0,)); t.start(); t.join()"},
     "/usr/bin/python3",
     SIGSEGV},
    {"python_abort", {"/usr/bin/python3", "-c", "import os; os.abort()"}, "/usr/bin/python3", SIGABRT},
    {"python_faulthandler", {"/usr/bin/python3", "-X", "faulthandler", "-c", "import ctypes; ctypes.string_at(0)"},
     "/usr/bin/python3", SIGSEGV},
    {"python_bad_pointer", {"/usr/bin/python3", "-c", "import ctypes; ctypes.CFUNCTYPE(None)(8)()"},
     "/usr/bin/python3", SIGSEGV},
    {"dash_killed", {"/usr/bin/dash", "-c", "kill -SEGV $$"}, "/usr/bin/dash", SIGSEGV},
    {"dash_exec_python", {"/usr/bin/dash", "-c", "exec /usr/bin/python3 -c 'import ctypes; ctypes.string_at(0)'"},
     "/usr/bin/python3", SIGSEGV},
    crashKind("c_main_thread_ended", "main-thread-ended", SIGSEGV),
    crashKind("c_call_into_the_stack", "stack-pointer", SIGSEGV),
    crashKind("c_call_above_every_module", "high-address", SIGSEGV),
    crashKind("c_bus_error", "sigbus", SIGBUS),
    crashKind("c_illegal_instruction", "sigill", SIGILL),
    crashKind("c_crash_in_a_signal_handler", "signal-handler", SIGSEGV),
    {"c_deleted_executable", {kDeletedCopy, "deleted-executable"}, kCrashKinds, SIGSEGV},
};

void PrintTo(const RealCrash& crash, std::ostream* out) { *out << crash.name; }

// The machine's core pattern writes a plain file into the crashing process's
// working directory unless it pipes the core to a program or names a path.
bool coresGoToTheWorkingDirectory() {
    std::ifstream pattern("/proc/sys/kernel/core_pattern");
    std::string text;
    std::getline(pattern, text);
    return !text.empty() && text[0] != '|' && text.find('/') == std::string::npos;
}

class RealProgramsUnderCrashRun : public CrashDesktopTest, public ::testing::WithParamInterface<RealCrash> {
protected:
    struct Outcome {
        int status = 0;  // as waitpid gives it
        pid_t process = 0;
        std::vector<std::string> lines;
        std::string output;
        std::string dump;  // with no display: the dump beside the report
    };

    // The command as it runs here: the program that deletes its own file
    // runs from a fresh copy of it in the scratch directory.
    std::vector<std::string> prepared(std::vector<std::string> command) const {
        if (command.front() == kDeletedCopy) {
            const std::string copy = scratch_.path(kDeletedCopy);
            std::filesystem::copy_file(kCrashKinds, copy, std::filesystem::copy_options::overwrite_existing);
            command.front() = copy;
        }
        return command;
    }

    // Runs the command under zrCrashRun in the scratch directory with cores
    // allowed (prlimit), copies the report from the dialog and closes it; or,
    // with no display, reads the report the handler wrote beside the dump.
    Outcome crashUnderCrashRun(const std::vector<std::string>& command, bool noDisplay = false,
                               const std::vector<std::string>& runOptions = {}) {
        std::vector<std::string> words = {"prlimit", "--core=unlimited", "--", kCrashRun};
        words.insert(words.end(), runOptions.begin(), runOptions.end());
        words.push_back("--");
        const std::vector<std::string> program = prepared(command);
        words.insert(words.end(), program.begin(), program.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, scratch_.path().c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, scratch_.path("output.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, scratch_.path("errors.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QProcessEnvironment environment = this->environment();
        const std::string reports = scratch_.path("reports");
        if (noDisplay) {
            environment.remove("DISPLAY");
            environment.insert("ZR_CRASH_REPORT_DIR", QString::fromStdString(reports));
        }
        Outcome outcome;
        outcome.process = spawnProcess(words, environment, &actions);
        posix_spawn_file_actions_destroy(&actions);
        if (!noDisplay) outcome.lines = frameLines(copyAndClose(findWindow({"--class", "KelCrashHandler"})));
        waitpid(outcome.process, &outcome.status, 0);
        outcome.output = scratch_.read("output.txt");
        if (noDisplay) {
            // The text report is written before the program is released.
            std::string text;
            if (std::filesystem::is_directory(reports))
                for (const auto& entry : std::filesystem::directory_iterator(reports))
                    if (entry.path().extension() == ".txt") text = TestDirectory::readFile(entry.path());
                    else if (entry.path().extension() == ".dmp") outcome.dump = entry.path().string();
            EXPECT_FALSE(text.empty()) << "no report in " << reports << "\n" << scratch_.read("errors.txt");
            if (text.ends_with("\n")) text.pop_back();
            outcome.lines = frameLines("```\n" + text + "\n```");
        }
        return outcome;
    }

    // The core of the crash: the kernel's where the core pattern writes it
    // into the working directory. Elsewhere (a pattern that pipes to a
    // program of the system's) gdb runs the same command without the client,
    // passes on every fatal signal that the program itself handles and writes
    // the core at the one that ends it: the state in which the program would
    // have died without zrCrashRun, which is the state the client's re-raise
    // leaves for the kernel's core.
    std::string coreOf(const std::vector<std::string>& command) {
        if (coresGoToTheWorkingDirectory()) {
            for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
                if (entry.path().filename().string().starts_with("core")) return entry.path().string();
            ADD_FAILURE() << "no core in " << scratch_.path();
            return {};
        }
        const std::string core = scratch_.path("gdb.core");
        scratch_.write("core.py", fmt::format(kGdbCoreScript, core));
        QStringList arguments = {"-batch", "-nx", "-ex", "set debuginfod enabled off", "-x",
                                 QString::fromStdString(scratch_.path("core.py")), "--args"};
        for (const std::string& word : prepared(command)) arguments << QString::fromStdString(word);
        run("gdb", arguments, QProcessEnvironment::systemEnvironment(), 120000);
        return core;
    }

    std::vector<std::string> linkFilesOf(pid_t process) const {
        std::vector<std::string> left;
        const std::string mark = "KelCrash-" + std::to_string(process) + "-";
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
            if (entry.path().filename().string().find(mark) != std::string::npos)
                left.push_back(entry.path().filename().string());
        return left;
    }

    TestDirectory scratch_{"crash-run"};

    // The program ends as it would without the handler: by its signal, with
    // a core, and the report names the frames gdb finds in that core.
    void expectGdbsFrames(const RealCrash& crash, const Outcome& outcome) {
        ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.status;
        EXPECT_EQ(WTERMSIG(outcome.status), crash.signalNumber);
        if (coresGoToTheWorkingDirectory()) EXPECT_TRUE(WCOREDUMP(outcome.status));
        EXPECT_EQ(linkFilesOf(outcome.process), std::vector<std::string>{});

        const std::vector<GdbFrame> theirs = gdbFrames(crash.crashedProgram, coreOf(crash.command), scratch_);
        ASSERT_FALSE(outcome.lines.empty());
        // gdb also shows the thread's outermost frame (_start, clone3), which the
        // walk does not list.
        ASSERT_EQ(theirs.size(), outcome.lines.size() + 1)
            << ::testing::PrintToString(outcome.lines) << "\n" << describe(theirs);
        for (std::size_t i = 0; i < outcome.lines.size(); ++i)
            EXPECT_TRUE(sameFrame(reportFrame(outcome.lines[i]), theirs[i]))
                << outcome.lines[i] << " is not gdb's frame " << i << "\n" << describe(theirs);
    }
};

TEST_P(RealProgramsUnderCrashRun, ReportNamesGdbsFramesOfTheCore) {
    expectGdbsFrames(GetParam(), crashUnderCrashRun(GetParam().command));
}

INSTANTIATE_TEST_SUITE_P(DebianPrograms, RealProgramsUnderCrashRun, ::testing::ValuesIn(kRealCrashes),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole table again on a machine with no display: the report the handler
// writes beside the dump names the same frames.
class RealProgramsWithNoDisplay : public RealProgramsUnderCrashRun {};

TEST_P(RealProgramsWithNoDisplay, TextReportNamesGdbsFramesOfTheCore) {
    const Outcome outcome = crashUnderCrashRun(GetParam().command, true);
    expectGdbsFrames(GetParam(), outcome);
    // The dump beside it has the crash and the crashed thread, whatever
    // became of the main thread.
    const zrMinidumpFile dump = readMinidump(readFileBytes(outcome.dump));
    ASSERT_TRUE(dump.exception);
    EXPECT_EQ(dump.exception->exceptionRecord.exceptionCode, uint32_t(GetParam().signalNumber));
    const zrMinidumpFile::Thread* crashed = dump.thread(dump.exception->threadId);
    ASSERT_NE(crashed, nullptr);
    EXPECT_FALSE(crashed->stack.empty());
    EXPECT_FALSE(dump.modules.empty());
}

INSTANTIATE_TEST_SUITE_P(DebianPrograms, RealProgramsWithNoDisplay, ::testing::ValuesIn(kRealCrashes),
                         [](const auto& info) { return std::string(info.param.name); });

// A program linked through zrCrashRun sees no child of the library's, keeps
// its link across an exec (one handler, one dialog for the crash of the image
// it exec'd into), and leaves nothing in /dev/shm.
// With the handler started at the crash there is no link to keep, only its
// name, which is the process's own; the environment does not carry it.
TEST_F(RealProgramsUnderCrashRun, ExecKeepsTheLinkAndTheHandlerIsNoChildOfTheProgram) {
    for (const bool eager : {true, false}) {
        SCOPED_TRACE(eager ? "handler started with the program" : "handler started at the crash");
        const std::string second = "import ctypes, os; print('second', os.getpid(), os.environ.get('ZR_CRASH_LINK', '-'), "
                                   "flush=True); ctypes.string_at(0)";
        const std::vector<std::string> runOptions = eager ? std::vector<std::string>{"--eager"} : std::vector<std::string>{};
        const Outcome outcome = crashUnderCrashRun({"/usr/bin/python3", "-c",
                                                    "import os, sys\n"
                                                    "children = open('/proc/self/task/%d/children' % os.getpid()).read().split()\n"
                                                    "try:\n"
                                                    "    os.waitpid(-1, os.WNOHANG)\n"
                                                    "    waited = 'a-child'\n"
                                                    "except ChildProcessError:\n"
                                                    "    waited = 'no-child'\n"
                                                    "print('first', os.getpid(), os.environ.get('ZR_CRASH_LINK', '-'), len(children), "
                                                    "waited, flush=True)\n"
                                                    "os.execv(sys.executable, [sys.executable, '-c', " +
                                                        std::string("\"") + second + "\"])\n"},
                                                   false, runOptions);
        std::istringstream output(outcome.output);
        std::string word, firstLink, secondLink;
        pid_t firstPid = 0, secondPid = 0;
        int children = -1;
        std::string waited;
        output >> word >> firstPid >> firstLink >> children >> waited >> word >> secondPid >> secondLink;
        EXPECT_EQ(children, 0) << outcome.output;
        EXPECT_EQ(waited, "no-child") << outcome.output;
        EXPECT_EQ(firstPid, outcome.process);
        EXPECT_EQ(secondPid, outcome.process);
        EXPECT_EQ(secondLink, firstLink);
        if (eager)
            EXPECT_TRUE(firstLink.starts_with("KelCrash-" + std::to_string(outcome.process) + "-")) << firstLink;
        else
            EXPECT_EQ(firstLink, "-");
        EXPECT_GE(findInOrder(outcome.lines, {"libc.so.6!__strlen", "python3.11!"}), 0)
            << ::testing::PrintToString(outcome.lines);
        ASSERT_TRUE(WIFSIGNALED(outcome.status));
        EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
        EXPECT_EQ(linkFilesOf(outcome.process), std::vector<std::string>{});
        EXPECT_EQ(run("xdotool", {"search", "--onlyvisible", "--class", "KelCrashHandler"}, environment()), "");
    }
}

// ---- when the handler cannot do its part --------------------------------------

class ClientWithoutHandler : public RealProgramsUnderCrashRun {
protected:
    struct Run {
        int status = 0;
        pid_t process = 0;
        std::string errors;
    };
    // Runs the command under zrCrashRun with those options, with no dialog
    // for a crash; its status and standard error.
    Run runUnderCrashRun(const std::vector<std::string>& options, const std::vector<std::string>& command) {
        std::vector<std::string> words = {kCrashRun};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back("--");
        words.insert(words.end(), command.begin(), command.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, scratch_.path().c_str());
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, scratch_.path("errors.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QProcessEnvironment environment = this->environment();
        environment.insert("ZR_CRASH_NO_DIALOG", "1");
        environment.insert("ZR_CRASH_REPORT_DIR", QString::fromStdString(scratch_.path("reports")));
        Run outcome;
        outcome.process = spawnProcess(words, environment, &actions);
        posix_spawn_file_actions_destroy(&actions);
        waitpid(outcome.process, &outcome.status, 0);
        // A handler still at work shares the file; its last words come soon.
        for (int waited = 0; waited < 100 && !linkFilesOf(outcome.process).empty(); ++waited)
            std::this_thread::sleep_for(50ms);
        outcome.errors = scratch_.read("errors.txt");
        return outcome;
    }
    static int exitCodeOf(const Run& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }
};

const std::vector<std::string> kExitThree = {"/bin/sh", "-c", "exit 3"};
const std::vector<std::string> kPythonCrash = {"/usr/bin/python3", "-c", "import ctypes; ctypes.string_at(0)"};

// Whatever keeps the handler from running, the program runs, and one line
// says why its crashes go unreported.
TEST_F(ClientWithoutHandler, ProgramRunsWhateverKeepsTheHandlerFromRunning) {
    scratch_.write("not-executable", "#!/bin/sh\n");
    std::filesystem::create_directories(scratch_.path("a-directory"));
    const std::string notExecutable = scratch_.path("not-executable");
    const std::string directory = scratch_.path("a-directory");
    const std::string falseProgram = std::filesystem::canonical("/bin/false").string();
    const std::string unreported = "; crashes of this program will not be reported\n";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> command;
        std::string errors;
    };
    const Case cases[] = {
        {"missing", {"--handler", "/nonexistent"}, kExitThree,
         "zrCrashRun: the crash handler /nonexistent cannot be run: No such file or directory" + unreported},
        {"not executable", {"--handler", notExecutable}, kExitThree,
         "zrCrashRun: the crash handler " + notExecutable + " cannot be run: Permission denied" + unreported},
        {"a directory", {"--handler", directory}, kExitThree,
         "zrCrashRun: the crash handler " + directory + " cannot be run: it is not a file" + unreported},
        {"ends at once, started with the program", {"--eager", "--handler", "/bin/false"}, kExitThree,
         "zrCrashClient: the crash handler " + falseProgram + " cannot be run: it ended before it was ready" +
             unreported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run outcome = runUnderCrashRun(c.options, c.command);
        EXPECT_EQ(exitCodeOf(outcome), 3);
        EXPECT_EQ(outcome.errors, c.errors);
        EXPECT_EQ(linkFilesOf(outcome.process), std::vector<std::string>{});
    }
}

// A handler started at the crash that ends without a report: the crash
// says so and the program dies of its signal as it would have.
TEST_F(ClientWithoutHandler, HandlerThatEndsAtTheCrashIsSaidSo) {
    const std::string falseProgram = std::filesystem::canonical("/bin/false").string();
    const Run outcome = runUnderCrashRun({"--handler", "/bin/false"}, kPythonCrash);
    ASSERT_TRUE(WIFSIGNALED(outcome.status));
    EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
    EXPECT_NE(outcome.errors.find("zrCrashClient: the crash handler " + falseProgram +
                                  " ended before it reported this crash; this crash is not reported\n"),
              std::string::npos)
        << outcome.errors;
    EXPECT_EQ(linkFilesOf(outcome.process), std::vector<std::string>{});
}

// A handler that dies before the program ends: a crash says that it goes
// unreported, and a normal end removes the link's names all the same.
TEST_F(ClientWithoutHandler, HandlerKilledBeforeTheEnd) {
    // The handler's pid is in the record's first four bytes.
    const std::string killHandler = "import os, signal, struct, time\n"
                                    "record = open('/dev/shm/' + os.environ['ZR_CRASH_LINK'], 'rb').read(48)\n"
                                    "handler = struct.unpack('<I', record[:4])[0]\n"
                                    "os.kill(handler, signal.SIGKILL)\n"
                                    "time.sleep(0.3)\n";
    const std::string handler = std::filesystem::canonical(std::filesystem::path(kCrashRun).parent_path() /
                                                           "KelCrashHandler")
                                    .string();
    {
        SCOPED_TRACE("crash");
        const Run outcome = runUnderCrashRun({"--eager"}, {"/usr/bin/python3", "-c",
                                                            killHandler + "import ctypes; ctypes.string_at(0)\n"});
        ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.errors;
        EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
        EXPECT_NE(outcome.errors.find("zrCrashClient: the crash handler " + handler + " (pid "), std::string::npos)
            << outcome.errors;
        EXPECT_NE(outcome.errors.find(") has ended; this crash is not reported\n"), std::string::npos)
            << outcome.errors;
        EXPECT_EQ(linkFilesOf(outcome.process), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("normal end");
        const Run outcome = runUnderCrashRun({"--eager"}, {"/usr/bin/python3", "-c", killHandler});
        EXPECT_EQ(exitCodeOf(outcome), 0) << outcome.errors;
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(linkFilesOf(outcome.process), std::vector<std::string>{});
    }
}

// A program whose handler starts at the crash and that never crashes leaves
// nothing, however it ends; one whose handler started with it leaves nothing
// either once the handler has seen it go.
TEST_F(ClientWithoutHandler, ProgramsThatDoNotCrashLeaveNothing) {
    const std::vector<std::string> killed = {"/usr/bin/python3", "-c",
                                             "import os, signal; os.kill(os.getpid(), signal.SIGKILL)"};
    const std::vector<std::string> quitQuickly = {"/usr/bin/dash", "-c", "/bin/true; /bin/true; exit 0"};
    for (const bool eager : {false, true}) {
        for (const auto& command : {killed, quitQuickly}) {
            SCOPED_TRACE(std::string(eager ? "eager " : "at the crash ") + command.back());
            const Run outcome = runUnderCrashRun(eager ? std::vector<std::string>{"--eager"} : std::vector<std::string>{},
                                                 command);
            EXPECT_EQ(outcome.errors, "");
            EXPECT_EQ(linkFilesOf(outcome.process), std::vector<std::string>{});
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        EXPECT_EQ(entry.path().filename().string().find("KelCrash-" + std::to_string(getpid())), std::string::npos);
}

}  // namespace

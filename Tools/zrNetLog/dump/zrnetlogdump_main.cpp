// zrNetLogDump: decodes saved log files without a window and prints the tree.
//   zrNetLogDump [OPTION...] FILE|DIRECTORY...   (--help lists the options)

#include "diagnostics/debug_channel.h"
#include "dump/dump_command_line.h"
#include "analysis/log_dump.h"
#include "dump/progress_line.h"
#include "dump/terminal.h"

#include "system_info.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

int usageError(const std::string& problem) {
    std::fprintf(stderr, "zrNetLogDump: %s\n%s", problem.c_str(), dumpUsageLine());
    return 2;
}

// Standard error carries the debug channel; Qt's own notices about the
// environment (such as a missing runtime directory) would only blur it.
void keepOnlySeriousQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The end of the run: both streams flushed here, since the tree's last
// nodes are freed by the end of the process rather than one by one.
[[noreturn]] void exitWith(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    const DumpCommandLine commandLine = parseDumpCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.action) {
    case DumpCommandLine::Action::UsageError: return usageError(commandLine.problem);
    case DumpCommandLine::Action::Help: std::fputs(dumpHelpText(), stdout); return 0;
    case DumpCommandLine::Action::Version: std::printf("zrNetLogDump %s\n", productString().c_str()); return 0;
    case DumpCommandLine::Action::Dump: break;
    }

    qInstallMessageHandler(keepOnlySeriousQtMessages);

    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Cannot write the output: %s\n", out.errorString().toLocal8Bit().constData());
        return 1;
    }
    DumpSettings settings = commandLine.settings;
    // Only a person at a terminal sees the progress line; a file or a pipe
    // gets the same bytes as ever.
    std::optional<ProgressLine> progress;
    if (isTerminal(stderr)) {
        progress.emplace(stderr);
        settings.progress = &*progress;
        setDebugSink([&progress](std::string_view text) {
            progress->erase();
            writeDebugOutput(text);
        });
    }
    try {
        checkDumpInputs(commandLine.inputs);
        dumpLogs(commandLine.inputs, out, settings);
    } catch (const DumpFailure& failure) {
        out.flush();
        std::fprintf(stderr, "%s\n", failure.what());
        exitWith(1);
    }
    errno = 0;
    if (!out.flush() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Cannot write the output: %s\n", std::strerror(errno != 0 ? errno : EIO));
        exitWith(1);
    }
    exitWith(0);
}

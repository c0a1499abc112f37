// zrNetLogDump: decodes saved log files without a window and prints the tree.
//   zrNetLogDump [OPTION...] FILE|DIRECTORY...   (--help lists the options)

#include "diagnostics/debug_channel.h"
#include "dump/dump_command_line.h"
#include "analysis/log_dump.h"
#include "dump/progress_line.h"
#include "dump/terminal.h"

#include "program_arguments.h"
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

int usageError(const DumpCommandLine& commandLine) {
    std::fprintf(stderr, "zrNetLogDump: %s\n%s", commandLine.problem.c_str(), commandLine.showUsage ? dumpUsageLine() : "");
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
    const std::vector<std::string> arguments = programArguments(argc, argv);
    const DumpCommandLine commandLine = parseDumpCommandLine({arguments.begin() + 1, arguments.end()});
    switch (commandLine.action) {
    case DumpCommandLine::Action::UsageError: return usageError(commandLine);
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
    // gets the same bytes as ever. When the tree itself goes to that
    // terminal, it shows the progress, and a line drawn between its lines
    // would garble them: what standard output has taken may still be on its
    // way to the terminal when the line is drawn, whatever is flushed first.
    std::optional<ProgressLine> progress;
    if (isTerminal(stderr) && !isSameTerminal(stdout, stderr)) {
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

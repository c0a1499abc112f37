// zrNetLogDump: decodes saved log files without a window and prints the tree.
//   zrNetLogDump [--json] [--protocol gatekeeper|auth|game] FILE...

#include "capture/message_queues.h"
#include "dump/tree_writer.h"
#include "protocol/message_decoders.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: zrNetLogDump [--json] [--protocol gatekeeper|auth|game] FILE...\n";

struct ProtocolName { const char* option; const char* logFile; const char* shown; };
constexpr ProtocolName kProtocolNames[] = {
    {"gatekeeper", "gatekeeper.log", "GateKeeper"},
    {"auth", "auth.log", "Auth"},
    {"game", "game.log", "Game"},
};

struct Job { std::string path; int protocolIndex; };
struct Options { bool json = false; std::vector<Job> jobs; };

int usageError(const std::string& problem) {
    std::fprintf(stderr, "zrNetLogDump: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

std::optional<int> protocolByOption(const std::string& name) {
    for (int index = 0; index < int(std::size(kProtocolNames)); ++index)
        if (name == kProtocolNames[index].option) return index;
    return std::nullopt;
}

std::optional<int> protocolByFileName(const std::string& path) {
    const QString base = QFileInfo(QString::fromLocal8Bit(path.c_str())).fileName().toLower();
    for (int index = 0; index < int(std::size(kProtocolNames)); ++index)
        if (base == QLatin1String(kProtocolNames[index].logFile)) return index;
    return std::nullopt;
}

// Returns the exit status of a usage error, or nothing when the options are good.
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
    std::optional<int> forcedProtocol;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--json") {
            options.json = true;
        } else if (argument == "--protocol" || argument.rfind("--protocol=", 0) == 0) {
            std::string name;
            if (argument == "--protocol") {
                if (i + 1 >= argc) return usageError("--protocol needs a protocol name");
                name = argv[++i];
            } else {
                name = argument.substr(std::string("--protocol=").size());
            }
            forcedProtocol = protocolByOption(name);
            if (!forcedProtocol) return usageError("unknown protocol '" + name + "'");
        } else if (argument == "--") {
            for (++i; i < argc; ++i) files.emplace_back(argv[i]);
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usageError("unknown option '" + argument + "'");
        } else {
            files.push_back(argument);
        }
    }
    if (files.empty()) return usageError("no log file given");
    for (const std::string& path : files) {
        const std::optional<int> protocol = forcedProtocol ? forcedProtocol : protocolByFileName(path);
        if (!protocol)
            return usageError("cannot tell the protocol of '" + path +
                              "': name it GateKeeper.log, Auth.log or Game.log, or give --protocol");
        if (messageDecoderFor(*protocol) == nullptr)
            return usageError(std::string("the ") + kProtocolNames[*protocol].shown +
                              " protocol cannot be decoded by this build");
        options.jobs.push_back({path, *protocol});
    }
    return std::nullopt;
}

// Standard error carries the debug channel; Qt's own notices about the
// environment (such as a missing runtime directory) would only blur it.
void keepOnlySeriousQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> status = parseOptions(argc, argv, options)) return *status;

    // The decoders build QTreeWidget items, which need a QApplication; the
    // offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(keepOnlySeriousQtMessages);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);

    QTreeWidget tree;
    tree.setColumnCount(1);
    tree.setHeaderHidden(true);
    MessageQueues queues;

    for (const Job& job : options.jobs) {
        std::FILE* file = std::fopen(job.path.c_str(), "rb");
        if (file == nullptr) {
            std::fprintf(stderr, "Cannot open log file: %s\n", job.path.c_str());
            return 1;
        }
        queueLogFile(file, job.protocolIndex, queues);
        queues.drain(&tree);
        std::fclose(file);
    }

    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) return 1;
    if (options.json)
        writeTreeJson(tree, out);
    else
        writeTreeText(tree, out);
    out.flush();
    out.close();
    // Freeing millions of tree nodes one by one would take a quarter of the
    // run; the end of the process frees them at once.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

// zrNetLogDump: decodes saved log files without a window and prints the tree.
//   zrNetLogDump [--json] [--protocol gatekeeper|auth|game] FILE...

#include "dump/log_dump.h"
#include "game/message_decoders.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct Options { bool json = false; std::vector<DumpInput> inputs; };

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
        options.inputs.push_back({path, *protocol});
    }
    return std::nullopt;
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
    Options options;
    if (const std::optional<int> status = parseOptions(argc, argv, options)) return *status;

    qInstallMessageHandler(keepOnlySeriousQtMessages);

    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Cannot write the output: %s\n", out.errorString().toLocal8Bit().constData());
        return 1;
    }
    try {
        checkDumpInputs(options.inputs);
        dumpLogs(options.inputs, out, options.json ? TreeFormat::Json : TreeFormat::Text);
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

#include "window/viewer_command_line.h"

#include "analysis/log_inputs.h"
#include "window/zrnetlog_gui.h"

#include <QMessageBox>
#include <QTimer>

#include <cstdio>

ViewerCommandLine parseViewerCommandLine(const QStringList& arguments) {
    ViewerCommandLine commandLine;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            commandLine.help = true;
        } else if (argument == QLatin1String("--protocol") || argument.startsWith(QLatin1String("--protocol="))) {
            QString name;
            if (argument.contains(QLatin1Char('=')))
                name = argument.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                name = arguments[++i];
            else {
                commandLine.problem = QStringLiteral("--protocol needs a protocol name: gatekeeper, auth or game");
                return commandLine;
            }
            commandLine.protocol = protocolByOption(name.toStdString());
            if (!commandLine.protocol) {
                commandLine.problem =
                    QStringLiteral("unknown protocol '%1': give gatekeeper, auth or game").arg(name);
                return commandLine;
            }
        } else if (argument == QLatin1String("--")) {
            commandLine.paths += arguments.mid(i + 1);
            break;
        } else if (argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            commandLine.problem = QStringLiteral("unknown option '%1'").arg(argument);
            return commandLine;
        } else {
            commandLine.paths << argument;
        }
    }
    return commandLine;
}

QString viewerUsageText() {
    return QStringLiteral(
        "usage: zrNetLog [--protocol gatekeeper|auth|game] [FILE|DIRECTORY]...\n"
        "\n"
        "Opens the network log viewer and loads the log files and capture folders given, as if they\n"
        "were dropped on its window: the protocol of a file comes from its name (GateKeeper.log,\n"
        "Auth.log, Game.log, any letter case) or from --protocol; a directory stands for the logs it\n"
        "holds. One file shows its client-to-server messages, then its server-to-client ones; a\n"
        "directory or several files show one timeline of all their messages, merged by time stamp.\n"
        "\n"
        "  -h, --help            print this help and exit\n"
        "      --protocol NAME   decode every file as gatekeeper, auth or game; of a directory, load\n"
        "                        only that protocol's log\n");
}

void applyViewerCommandLine(zrNetLogGUI& window, const ViewerCommandLine& commandLine) {
    if (!commandLine.problem.isEmpty()) {
        std::fprintf(stderr, "zrNetLog: %s\n%s", commandLine.problem.toLocal8Bit().constData(),
                     viewerUsageText().toLocal8Bit().constData());
        QTimer::singleShot(0, &window, [&window, problem = commandLine.problem] {
            QMessageBox::warning(&window, QObject::tr("Warning"), QObject::tr("zrNetLog: %1").arg(problem));
        });
        return;
    }
    if (commandLine.paths.isEmpty()) return;
    QTimer::singleShot(0, &window, [&window, paths = commandLine.paths, protocol = commandLine.protocol] {
        window.openPaths(paths, protocol);
    });
}

// zrNetLog: the network log viewer.

#include "window/viewer_command_line.h"
#include "window/zrnetlog_gui.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const ViewerCommandLine commandLine = parseViewerCommandLine(QCoreApplication::arguments().mid(1));
    if (commandLine.help) {
        std::fputs(viewerUsageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    zrNetLogGUI window;
    window.show();
    if (!commandLine.problem.isEmpty()) {
        std::fprintf(stderr, "zrNetLog: %s\n%s", commandLine.problem.toLocal8Bit().constData(),
                     viewerUsageText().toLocal8Bit().constData());
        // The window is there: a person who started it from a shortcut sees why nothing was loaded.
        QTimer::singleShot(0, &window, [&window, &commandLine] {
            QMessageBox::warning(&window, QObject::tr("Warning"), QObject::tr("zrNetLog: %1").arg(commandLine.problem));
        });
    } else if (!commandLine.paths.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, &commandLine] { window.openPaths(commandLine.paths, commandLine.protocol); });
    }
    const int status = application.exec();
    // Closing the window has saved the settings and closed the capture and its
    // log files. Freeing a tree of millions of nodes one by one would keep a
    // closed window's process alive for seconds; the end of the process frees
    // them at once.
    std::fflush(nullptr);
    std::_Exit(status);
}
